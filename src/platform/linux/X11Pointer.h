#pragma once

#include "platform/Pointer.h"

#include <mutex>

namespace pellora::platform::linux_backend {

// The pointer of the X display named by $DISPLAY, read with XQueryPointer on a connection of its
// own (opened on first use). Without an X display, or in a Wayland session, it is unavailable.
class X11Pointer final : public Pointer {
public:
    X11Pointer() = default;
    ~X11Pointer() override;

    std::optional<PointerState> state() override;
    QString unavailableReason() const override;

private:
    bool open();

    std::mutex m_mutex;
    void* m_display = nullptr;  // Display*
    bool m_tried = false;
};

}  // namespace pellora::platform::linux_backend
