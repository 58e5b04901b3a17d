#pragma once

// A system tray host speaking the freedesktop tray protocol, reduced to what a figure needs: it
// owns the tray selection of screen 0, takes in every icon that asks to dock and reports when an
// icon's window is first drawn (the X DAMAGE extension sees the drawing). Runs on a thread of its
// own with its own X connection.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace pellora::bench {

class TrayHost {
public:
    using Clock = std::chrono::steady_clock;

    explicit TrayHost(const std::string& display);
    ~TrayHost();
    TrayHost(const TrayHost&) = delete;
    TrayHost& operator=(const TrayHost&) = delete;

    bool ready() const { return m_ready; }

    // Forgets the icon drawn before; the next icon to dock is the one awaited. Call before starting
    // the program whose icon that is.
    void expect();
    // When the awaited icon was first drawn, if it was within `timeout`.
    std::optional<Clock::time_point> awaitDrawn(std::chrono::milliseconds timeout);

private:
    void run();
    void handle(const void* event);
    void dock(unsigned long icon);

    void* m_display = nullptr;
    unsigned long m_window = 0, m_opcode = 0, m_xembed = 0;
    int m_damageEvent = 0;
    int m_next = 4;
    int m_wake[2] = {-1, -1};
    bool m_ready = false;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<Clock::time_point> m_drawn;
    unsigned long m_awaited = 0;  // the first icon docked since expect()
};

}  // namespace pellora::bench
