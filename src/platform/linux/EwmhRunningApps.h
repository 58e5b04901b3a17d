#pragma once

#include "platform/RunningApps.h"
#include "platform/linux/DesktopEntries.h"

#include <chrono>

#include <mutex>

namespace pellora::platform::linux_backend {

// The running applications as the X window manager lists them (EWMH): each process with managed
// windows is one application, named by the desktop entry its window class or program matches
// (else by its window class). Regular means it has an ordinary window that isn't kept off the
// task bar, and isn't this process. Opening brings a running application's top window forward
// through the window manager, or starts the application from its desktop entry's Exec without a
// shell. Without an X display, or with a window manager that doesn't list its windows, it is
// unavailable and lists nothing.
class EwmhRunningApps final : public RunningApps {
public:
    EwmhRunningApps() = default;
    ~EwmhRunningApps() override;

    QString unavailableReason() override;
    std::vector<RunningApp> regularApps() override;
    std::optional<RunningApp> frontmost() override;
    std::optional<QString> open(const QString& name) override;

private:
    struct Client;
    bool openDisplay();
    std::vector<Client> clients();
    bool activate(qint64 pid);
    std::vector<DesktopEntry> entries();  // with m_mutex held

    std::mutex m_mutex;
    void* m_display = nullptr;  // Display*
    bool m_tried = false;
    std::vector<DesktopEntry> m_entries;
    std::optional<std::chrono::steady_clock::time_point> m_entriesAt;
};

}  // namespace pellora::platform::linux_backend
