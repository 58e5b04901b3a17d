/*
 * Sends a desktop notification as one asynchronous Notify call on the bus and turns the outcome
 * into a yes or no for the caller. A pending-call watcher holds `done` until a reply, an error or
 * the timeout arrives, so notify itself doesn't wait for the server.
 */
#include "platform/linux/FreedesktopNotifications.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>
#include <QVariantMap>

namespace pellora::platform::linux_backend {

namespace {

// A server that doesn't answer within this counts as none.
constexpr int kReplyMs = 10000;

}  // namespace

FreedesktopNotifications::FreedesktopNotifications(QDBusConnection bus) : m_bus(std::move(bus)) {}

void FreedesktopNotifications::notify(const QString& summary, const QString& body, std::function<void(bool shown)> done) {
    // Here `done` runs before notify returns; on the other path it runs later, from the watcher's
    // signal.
    if (!m_bus.isConnected()) {
        if (done) done(false);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.Notifications"),
                                                       QStringLiteral("/org/freedesktop/Notifications"),
                                                       QStringLiteral("org.freedesktop.Notifications"),
                                                       QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (server's default)
    call << QStringLiteral("Pellora") << uint(0) << QStringLiteral("pellora") << summary << body << QStringList()
         << QVariantMap() << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call, kReplyMs));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [done = std::move(done)](QDBusPendingCallWatcher* w) {
        const bool shown = !w->isError();
        // Deleted later, not at once: the watcher is still emitting the signal this lambda
        // handles, and it owns the lambda.
        w->deleteLater();
        if (done) done(shown);
    });
}

}  // namespace pellora::platform::linux_backend
