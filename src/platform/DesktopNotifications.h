#pragma once

#include <QString>

#include <functional>

namespace pellora::platform {

// The desktop's own notifications: a message shown outside the application's windows, where the
// desktop runs a notification server. Main thread only.
class DesktopNotifications {
public:
    DesktopNotifications() = default;
    DesktopNotifications(const DesktopNotifications&) = delete;
    DesktopNotifications& operator=(const DesktopNotifications&) = delete;
    virtual ~DesktopNotifications() = default;

    // Shows one notification and returns at once; `done` gets, on the main thread, whether a
    // server took it (false where none runs or it didn't answer in time).
    virtual void notify(const QString& summary, const QString& body, std::function<void(bool shown)> done) = 0;
};

}  // namespace pellora::platform
