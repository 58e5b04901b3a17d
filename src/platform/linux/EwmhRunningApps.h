#pragma once

#include "platform/RunningApps.h"
#include "platform/linux/DesktopEntries.h"

#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <mutex>

namespace pellora::platform::linux_backend {

// The running applications as the X window manager lists them (EWMH): each process with managed
// windows is one application, named by the desktop entry its window class or program matches
// (else by its window class). Regular means it has an ordinary window that isn't kept off the
// task bar, and isn't this process. Opening brings a running application's top window forward
// through the window manager, or starts the application from its desktop entry's Exec without a
// shell; opening an entry that runs also brings its window to the current desktop. Windows are
// moved and raised through the window manager (_NET_MOVERESIZE_WINDOW, _NET_WM_DESKTOP,
// _NET_ACTIVE_WINDOW) and restored by mapping them. Without an X display, or with a window
// manager that doesn't list its windows, it is unavailable and lists nothing.
class EwmhRunningApps final : public RunningApps {
public:
    EwmhRunningApps() = default;
    ~EwmhRunningApps() override;

    QString unavailableReason() override;
    std::vector<RunningApp> regularApps() override;
    std::optional<RunningApp> frontmost() override;
    QString appName(const QString& name) override;
    std::optional<QString> open(const QString& name) override;
    AppOpening openEntry(const QString& entryFile) override;
    QStringList windowTitles(qint64 pid) override;
    QStringList appWindowTitles(const QStringList& appIDs) override;
    std::optional<AppWindow> frontWindow(qint64 pid) override;
    bool restoreWindow(const AppWindow& window) override;
    bool moveWindow(const AppWindow& window, const QPointF& topLeft) override;
    bool raiseWindow(const AppWindow& window) override;

private:
    struct Client;
    bool openDisplay();
    std::vector<Client> clients();
    // The process's top-most ordinary window; 0 when it has none. With m_mutex held.
    std::uint32_t topWindow(qint64 pid);
    // A message to the window manager about a window. With m_mutex held.
    void tellWindowManager(std::uint32_t window, const char* type, std::initializer_list<std::uint32_t> data);
    // Puts a window on the current desktop. With m_mutex held.
    void bringToCurrentDesktop(std::uint32_t window);
    bool activate(qint64 pid, bool toCurrentDesktop = false);
    std::vector<DesktopEntry> entries();  // with m_mutex held

    std::mutex m_mutex;
    void* m_display = nullptr;  // Display*
    bool m_tried = false;
    std::vector<DesktopEntry> m_entries;
    std::optional<std::chrono::steady_clock::time_point> m_entriesAt;
};

}  // namespace pellora::platform::linux_backend
