#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>
#include <variant>

namespace pellora::platform {

// One stored value. The type is kept, so a caller can tell a stored Boolean from a stored text.
using DefaultsValue = std::variant<bool, std::int64_t, double, QString, QByteArray, QStringList>;

// The user defaults: a flat, typed key-value store that outlives the process. Thread-safe.
// A missing key reads as nullopt; nothing is ever thrown.
class UserDefaults {
public:
    UserDefaults() = default;
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;
    virtual ~UserDefaults() = default;

    virtual std::optional<DefaultsValue> value(const QString& key) const = 0;
    virtual void set(const QString& key, const DefaultsValue& value) = 0;
    virtual void remove(const QString& key) = 0;
};

// Typed reads in the platform's usual loose way: nullopt unless the stored value is of (or, for
// numbers, converts to) the asked type.
std::optional<bool> boolValue(const UserDefaults& d, const QString& key);
std::optional<QString> stringValue(const UserDefaults& d, const QString& key);
std::optional<QByteArray> dataValue(const UserDefaults& d, const QString& key);
std::optional<QStringList> stringListValue(const UserDefaults& d, const QString& key);
// A number, or a text that reads as one; nullopt for anything else.
std::optional<double> numberValue(const UserDefaults& d, const QString& key);
// The integer value of any stored value: numbers truncate, Booleans are 0 or 1, a text is parsed,
// anything else (or a missing key) is 0.
std::int64_t integerValue(const UserDefaults& d, const QString& key);

}  // namespace pellora::platform
