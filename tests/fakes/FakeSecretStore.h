#pragma once

#include "platform/SecretStore.h"

#include <QHash>

#include <mutex>

namespace pellora::fakes {

// An in-memory keyring; `available` false makes every call answer `unavailable`.
class FakeSecretStore final : public platform::SecretStore {
public:
    platform::SecretRead read(const QString& service, const QString& account) override;
    platform::SecretStatus write(const QString& service, const QString& account, const QByteArray& data) override;
    platform::SecretStatus remove(const QString& service, const QString& account) override;

    bool available = true;
    int writes = 0;
    QHash<QString, QByteArray> items;  // "service/account" → data

private:
    std::mutex m_mutex;
};

}  // namespace pellora::fakes
