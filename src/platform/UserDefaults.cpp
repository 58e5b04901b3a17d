#include "platform/UserDefaults.h"

#include <cmath>
#include <limits>

namespace pellora::platform {

namespace {
template <typename T>
std::optional<T> get(const UserDefaults& d, const QString& key) {
    auto v = d.value(key);
    if (!v) return std::nullopt;
    if (const T* t = std::get_if<T>(&*v)) return *t;
    return std::nullopt;
}
}  // namespace

std::optional<bool> boolValue(const UserDefaults& d, const QString& key) { return get<bool>(d, key); }
std::optional<QString> stringValue(const UserDefaults& d, const QString& key) { return get<QString>(d, key); }
std::optional<QByteArray> dataValue(const UserDefaults& d, const QString& key) { return get<QByteArray>(d, key); }
std::optional<QStringList> stringListValue(const UserDefaults& d, const QString& key) {
    return get<QStringList>(d, key);
}

std::optional<double> numberValue(const UserDefaults& d, const QString& key) {
    auto v = d.value(key);
    if (!v) return std::nullopt;
    if (auto* i = std::get_if<std::int64_t>(&*v)) return static_cast<double>(*i);
    if (auto* f = std::get_if<double>(&*v)) return *f;
    if (auto* s = std::get_if<QString>(&*v)) {
        bool ok = false;
        double n = s->trimmed().toDouble(&ok);
        if (ok) return n;
    }
    return std::nullopt;
}

std::int64_t integerValue(const UserDefaults& d, const QString& key) {
    auto v = d.value(key);
    if (!v) return 0;
    if (auto* i = std::get_if<std::int64_t>(&*v)) return *i;
    if (auto* b = std::get_if<bool>(&*v)) return *b ? 1 : 0;
    double n = 0;
    if (auto* f = std::get_if<double>(&*v)) {
        n = *f;
    } else if (auto* s = std::get_if<QString>(&*v)) {
        bool ok = false;
        qlonglong parsed = s->trimmed().toLongLong(&ok);
        if (ok) return parsed;
        n = s->trimmed().toDouble(&ok);
        if (!ok) return 0;
    } else {
        return 0;
    }
    if (!std::isfinite(n)) return 0;
    if (n >= 9.2e18 || n <= -9.2e18) return 0;
    return static_cast<std::int64_t>(n);
}

}  // namespace pellora::platform
