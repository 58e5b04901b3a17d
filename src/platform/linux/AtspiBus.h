#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>
#include <QVariant>

#include <mutex>
#include <optional>
#include <vector>

namespace pellora::platform::linux_backend {

// The desktop's accessibility bus (AT-SPI 2), spoken to over D-Bus. The connection is made on
// first use and made again when it drops. Safe to use from any thread: every call blocks only the
// caller, for at most its time-out.
class AtspiBus {
public:
    AtspiBus() = default;
    ~AtspiBus();
    AtspiBus(const AtspiBus&) = delete;
    AtspiBus& operator=(const AtspiBus&) = delete;

    // Whether the session's accessibility service is reachable and switched on.
    bool enabled();
    // Turns the session's accessibility switch (org.a11y.Status IsEnabled) on or off, as the
    // desktop's settings do; the desktop's own setting follows where the bus launcher keeps one.
    // False when the session bus refused or didn't answer.
    bool setEnabled(bool on);

    // A method call on an object of the bus; nullopt when it failed or timed out.
    std::optional<QDBusMessage> call(const QString& service, const QString& path, const QString& interface,
                                     const QString& method, const QVariantList& arguments, int timeoutMs);
    // Several calls sent at once and awaited together (one round trip's wait instead of one each);
    // each answer nullopt when it failed or timed out.
    struct Request {
        QString service, path, interface, method;
        QVariantList arguments;
    };
    std::vector<std::optional<QDBusMessage>> callAll(const std::vector<Request>& requests, int timeoutMs);
    // A property of an object; nullopt when it can't be read.
    std::optional<QVariant> property(const QString& service, const QString& path, const QString& interface,
                                     const QString& name, int timeoutMs);
    // The process id behind a bus name; 0 when unknown.
    qint64 pidOf(const QString& service);

private:
    std::optional<QDBusConnection> connection();

    std::mutex m_mutex;
    std::optional<QDBusConnection> m_connection;
    QString m_name;
    int m_generation = 0;
};

}  // namespace pellora::platform::linux_backend
