#pragma once

#include "platform/UserDefaults.h"

#include <QHash>

#include <mutex>

namespace pellora::platform::linux_backend {

// User defaults kept as one JSON object in a file. Every change rewrites the file atomically; the
// file is read once, at construction, and only when it is a regular file of a sane size. Anything
// else there (not a JSON object, a FIFO, a device, a huge file) is moved aside to a free
// "<name>.bad…" name so that the next write does not destroy it, and the store starts empty. A
// write never goes through a link or into anything but a regular file (own_files::replace).
//
// Value encoding: Booleans, integers, floating-point numbers (always with a fraction part or an
// exponent) and texts as themselves, text lists as arrays of strings, data as {"data": base64}.
class JsonFileDefaults final : public UserDefaults {
public:
    explicit JsonFileDefaults(QString path);

    std::optional<DefaultsValue> value(const QString& key) const override;
    void set(const QString& key, const DefaultsValue& value) override;
    void remove(const QString& key) override;

    const QString& path() const { return m_path; }

private:
    void load();
    void save() const;  // with m_mutex held

    QString m_path;
    mutable std::mutex m_mutex;
    QHash<QString, DefaultsValue> m_values;
};

}  // namespace pellora::platform::linux_backend
