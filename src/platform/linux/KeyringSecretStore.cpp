#include "platform/linux/KeyringSecretStore.h"

#include "platform/linux/keyring/KeychainStore.h"

namespace pellora::platform::linux_backend {

SecretStore* KeyringSecretStore::keyring() {
    std::call_once(m_loaded, [this] { m_keyring = keychain::make(m_timeoutMs); });
    return m_keyring.get();
}

SecretRead KeyringSecretStore::read(const QString& service, const QString& account) {
    SecretStore* store = keyring();
    return store ? store->read(service, account) : SecretRead{SecretStatus::unavailable, {}};
}

SecretStatus KeyringSecretStore::write(const QString& service, const QString& account, const QByteArray& data) {
    SecretStore* store = keyring();
    return store ? store->write(service, account, data) : SecretStatus::unavailable;
}

SecretStatus KeyringSecretStore::remove(const QString& service, const QString& account) {
    SecretStore* store = keyring();
    return store ? store->remove(service, account) : SecretStatus::unavailable;
}

}  // namespace pellora::platform::linux_backend
