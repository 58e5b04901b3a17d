#pragma once

#include "platform/SecretStore.h"

#include <memory>
#include <mutex>

namespace pellora::platform::linux_backend {

// Secrets in the Secret Service keyring (GNOME Keyring, KWallet's bridge, …) through QtKeychain,
// whose library is loaded at the first call. The jobs run on the application's main thread; a
// call from another thread waits for it there. No plain-file fallback is ever used: without a
// keyring (or without the library) every operation is `unavailable`.
class KeyringSecretStore final : public SecretStore {
public:
    explicit KeyringSecretStore(int timeoutMs = 15000) : m_timeoutMs(timeoutMs) {}

    SecretRead read(const QString& service, const QString& account) override;
    SecretStatus write(const QString& service, const QString& account, const QByteArray& data) override;
    SecretStatus remove(const QString& service, const QString& account) override;

private:
    SecretStore* keyring();

    int m_timeoutMs;
    std::once_flag m_loaded;
    std::unique_ptr<SecretStore> m_keyring;
};

}  // namespace pellora::platform::linux_backend
