#pragma once

#include <QByteArray>
#include <QString>

namespace pellora::platform {

enum class SecretStatus {
    ok,
    notFound,     // no item for this service and account
    unavailable,  // no keyring answered (none running, locked and not unlockable, time-out)
    failed,       // the keyring answered with an error
};

struct SecretRead {
    SecretStatus status = SecretStatus::failed;
    QByteArray data;  // only with ok
};

// Generic-password items in the user's keyring, keyed by service and account. Synchronous; may be
// called from any thread. Never falls back to storing a secret anywhere else.
class SecretStore {
public:
    SecretStore() = default;
    SecretStore(const SecretStore&) = delete;
    SecretStore& operator=(const SecretStore&) = delete;
    virtual ~SecretStore() = default;

    virtual SecretRead read(const QString& service, const QString& account) = 0;
    // Replaces the item's data, adding the item when there is none.
    virtual SecretStatus write(const QString& service, const QString& account, const QByteArray& data) = 0;
    virtual SecretStatus remove(const QString& service, const QString& account) = 0;
};

}  // namespace pellora::platform
