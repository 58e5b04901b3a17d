#include "fakes/FakeSecretStore.h"

namespace pellora::fakes {

using platform::SecretStatus;

platform::SecretRead FakeSecretStore::read(const QString& service, const QString& account) {
    std::lock_guard lock(m_mutex);
    if (!available) return {SecretStatus::unavailable, {}};
    auto it = items.constFind(service + "/" + account);
    if (it == items.cend()) return {SecretStatus::notFound, {}};
    return {SecretStatus::ok, *it};
}

SecretStatus FakeSecretStore::write(const QString& service, const QString& account, const QByteArray& data) {
    std::lock_guard lock(m_mutex);
    if (!available) return SecretStatus::unavailable;
    ++writes;
    items.insert(service + "/" + account, data);
    return SecretStatus::ok;
}

SecretStatus FakeSecretStore::remove(const QString& service, const QString& account) {
    std::lock_guard lock(m_mutex);
    if (!available) return SecretStatus::unavailable;
    return items.remove(service + "/" + account) > 0 ? SecretStatus::ok : SecretStatus::notFound;
}

}  // namespace pellora::fakes
