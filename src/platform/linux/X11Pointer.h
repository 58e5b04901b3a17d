#pragma once

#include "platform/Pointer.h"

#include <memory>
#include <mutex>

class QSocketNotifier;

namespace pellora::platform::linux_backend {

// The pointer of the X display named by $DISPLAY, read with XQueryPointer on a connection of its
// own (opened on first use). Motion is reported from XInput 2 raw events on the root window, which
// every client may watch whoever holds a grab, read on the same connection by a socket notifier on
// the main thread. Without an X display, or in a Wayland session, it is unavailable; without
// XInput 2.1 it can be read but reports no motion.
class X11Pointer final : public Pointer {
public:
    X11Pointer();
    ~X11Pointer() override;

    std::optional<PointerState> state() override;
    QString unavailableReason() const override;
    bool setMotionHandler(std::function<void()> handler) override;

private:
    bool open();
    bool selectMotion(bool on);
    void readEvents();

    std::mutex m_mutex;
    void* m_display = nullptr;  // Display*
    bool m_tried = false;
    int m_xiOpcode = 0;  // of XInput 2.1 or later; 0 without
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void()> m_moved;
    bool m_drainPosted = false;  // a read of events already queued is on its way to the main thread
};

}  // namespace pellora::platform::linux_backend
