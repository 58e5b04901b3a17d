/*
 * Carries accessibility requests to other programs over a private D-Bus connection, in two stages:
 * the session bus holds the on/off switch and hands out the address, and a second bus at that
 * address takes the requests. The public methods for requests go through connection(), which makes
 * or renews the link under the mutex and hands back a copy, so the lock is free again while a
 * request waits. Failures come back as empty values, not exceptions.
 */
#include "platform/linux/AtspiBus.h"

#include <QDBusPendingCall>
#include <QDBusVariant>

namespace pellora::platform::linux_backend {

namespace {

constexpr int kSessionTimeoutMs = 5000;  // the first ask may start the accessibility bus

const QString kBusService = QStringLiteral("org.a11y.Bus");
const QString kBusPath = QStringLiteral("/org/a11y/bus");

// An address in the environment wins and saves the session-bus round trip; otherwise the launcher
// is asked. Empty stands for every failure, which connection() turns into nullopt.
QString busAddress() {
    const QString fromEnvironment = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
    if (!fromEnvironment.isEmpty()) return fromEnvironment;
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected()) return {};
    const QDBusMessage ask = QDBusMessage::createMethodCall(kBusService, kBusPath, kBusService, QStringLiteral("GetAddress"));
    const QDBusMessage reply = session.call(ask, QDBus::Block, kSessionTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return {};
    return reply.arguments().first().toString();
}

}  // namespace

// m_connection is set only while m_name is its registered name, so this removes exactly the entry
// connection() made. Qt keeps named connections in its own table until they are removed by name.
AtspiBus::~AtspiBus() {
    if (m_connection) QDBusConnection::disconnectFromBus(m_name);
}

bool AtspiBus::enabled() {
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected()) return false;
    QDBusMessage ask = QDBusMessage::createMethodCall(kBusService, kBusPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Get"));
    ask << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
    const QDBusMessage reply = session.call(ask, QDBus::Block, kSessionTimeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    // Properties.Get answers with a variant inside the message, so the QDBusVariant has to be
    // unwrapped before the bool can be read.
    if (!reply.arguments().first().value<QDBusVariant>().variant().toBool()) return false;
    // The switch alone isn't enough: the accessibility bus must also accept a connection, which is
    // then kept for the requests that follow.
    return connection().has_value();
}

bool AtspiBus::setEnabled(bool on) {
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected()) return false;
    QDBusMessage set = QDBusMessage::createMethodCall(kBusService, kBusPath, QStringLiteral("org.freedesktop.DBus.Properties"),
                                                      QStringLiteral("Set"));
    // Properties.Set takes a variant as its third argument. A bare bool would be sent with the
    // signature "ssb" instead of "ssv" and wouldn't match the method.
    set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(on));
    return session.call(set, QDBus::Block, kSessionTimeoutMs).type() == QDBusMessage::ReplyMessage;
}

std::optional<QDBusConnection> AtspiBus::connection() {
    // Held through the address lookup and the connecting too, so threads that arrive together
    // share one new connection rather than each making their own.
    std::lock_guard lock(m_mutex);
    if (m_connection && m_connection->isConnected()) return m_connection;
    if (m_connection) {
        QDBusConnection::disconnectFromBus(m_name);
        m_connection.reset();
    }
    const QString address = busAddress();
    if (address.isEmpty()) return std::nullopt;
    // The object's address keeps instances apart and the counter keeps attempts apart: the third
    // attempt ends in "-3", even if the second failed. connectToBus with a name already in use
    // would return the existing connection instead of opening a new one.
    m_name = QStringLiteral("pellora-a11y-%1-%2").arg(reinterpret_cast<quintptr>(this)).arg(++m_generation);
    QDBusConnection c = QDBusConnection::connectToBus(address, m_name);
    if (!c.isConnected()) {
        // A failed attempt is registered under its name as well, so it is removed here;
        // m_connection stays empty and the next caller tries afresh.
        QDBusConnection::disconnectFromBus(m_name);
        return std::nullopt;
    }
    m_connection = c;
    return m_connection;
}

std::optional<QDBusMessage> AtspiBus::call(const QString& service, const QString& path, const QString& interface,
                                           const QString& method, const QVariantList& arguments, int timeoutMs) {
    auto c = connection();
    if (!c) return std::nullopt;
    QDBusMessage ask = QDBusMessage::createMethodCall(service, path, interface, method);
    ask.setArguments(arguments);
    QDBusMessage reply = c->call(ask, QDBus::Block, timeoutMs);
    if (reply.type() != QDBusMessage::ReplyMessage) return std::nullopt;
    return reply;
}

std::vector<std::optional<QDBusMessage>> AtspiBus::callAll(const std::vector<Request>& requests, int timeoutMs) {
    // Sized up front so that out[i] belongs to requests[i]; without a connection every entry is
    // simply nullopt.
    std::vector<std::optional<QDBusMessage>> out(requests.size());
    auto c = connection();
    if (!c) return out;
    std::vector<QDBusPendingCall> pending;
    pending.reserve(requests.size());
    for (const auto& r : requests) {
        QDBusMessage ask = QDBusMessage::createMethodCall(r.service, r.path, r.interface, r.method);
        ask.setArguments(r.arguments);
        pending.push_back(c->asyncCall(ask, timeoutMs));
    }
    // Waiting in order costs little, as all requests are already on their way: three that each
    // time out after 1000 ms take about 1000 ms together, not 3000.
    for (size_t i = 0; i < pending.size(); ++i) {
        pending[i].waitForFinished();
        const QDBusMessage reply = pending[i].reply();
        if (reply.type() == QDBusMessage::ReplyMessage) out[i] = reply;
    }
    return out;
}

std::optional<QVariant> AtspiBus::property(const QString& service, const QString& path, const QString& interface,
                                           const QString& name, int timeoutMs) {
    const auto reply = call(service, path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                            {interface, name}, timeoutMs);
    if (!reply || reply->arguments().isEmpty()) return std::nullopt;
    return reply->arguments().first().value<QDBusVariant>().variant();
}

qint64 AtspiBus::pidOf(const QString& service) {
    // Asked of the bus daemon itself, which knows the process behind each connection, so the
    // program in question needn't respond.
    const auto reply = call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"),
                            {service}, 1000);
    if (!reply || reply->arguments().isEmpty()) return 0;
    return static_cast<qint64>(reply->arguments().first().toUInt());
}

}  // namespace pellora::platform::linux_backend
