/*
 * Declares the notifier that passes a summary and body to the desktop's notification server, over
 * a bus connection it keeps, and reports whether the call succeeded.
 */
#pragma once

#include "platform/DesktopNotifications.h"

#include <QDBusConnection>

namespace pellora::platform::linux_backend {

// org.freedesktop.Notifications on the session bus.
class FreedesktopNotifications final : public DesktopNotifications {
public:
    explicit FreedesktopNotifications(QDBusConnection bus = QDBusConnection::sessionBus());
    void notify(const QString& summary, const QString& body, std::function<void(bool shown)> done) override;

private:
    QDBusConnection m_bus;
};

}  // namespace pellora::platform::linux_backend
