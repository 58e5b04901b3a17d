#include "core/Keychain.h"

#include "core/BuildInfo.h"
#include "platform/Platform.h"

#include <QStringDecoder>

namespace pellora::Keychain {

using platform::SecretStatus;

const QString& service() {
    static const QString s = QString::fromUtf8(build::bundleIdentifier);
    return s;
}

bool set(const QString& value, const QString& account) {
    auto& store = *platform::services().secrets;
    if (value.isEmpty()) {
        const auto st = store.remove(service(), account);
        return st == SecretStatus::ok || st == SecretStatus::notFound;
    }
    return store.write(service(), account, value.toUtf8()) == SecretStatus::ok;
}

std::optional<QString> get(const QString& account) {
    const auto r = platform::services().secrets->read(service(), account);
    if (r.status != SecretStatus::ok) return std::nullopt;
    QStringDecoder decode(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString s = decode(r.data);
    if (decode.hasError()) return std::nullopt;
    return s;
}

}  // namespace pellora::Keychain
