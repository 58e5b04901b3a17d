#include "platform/linux/X11Pointer.h"

#include "platform/linux/DisplaySession.h"

#include <X11/Xlib.h>

namespace pellora::platform::linux_backend {

namespace {
Display* dpy(void* p) { return static_cast<Display*>(p); }
}  // namespace

X11Pointer::~X11Pointer() {
    if (m_display) XCloseDisplay(dpy(m_display));
}

bool X11Pointer::open() {
    if (m_display) return true;
    if (m_tried) return false;
    m_tried = true;
    // Xwayland sees the pointer only over X windows and keeps its last place elsewhere.
    if (isWaylandSession()) return false;
    m_display = XOpenDisplay(nullptr);
    return m_display != nullptr;
}

std::optional<PointerState> X11Pointer::state() {
    std::lock_guard lock(m_mutex);
    if (!open()) return std::nullopt;
    Display* d = dpy(m_display);
    // The pointer may be on another screen of the display: ask each root until one holds it.
    for (int screen = 0; screen < ScreenCount(d); ++screen) {
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, winX = 0, winY = 0;
        unsigned int mask = 0;
        if (XQueryPointer(d, RootWindow(d, screen), &root, &child, &rootX, &rootY, &winX, &winY, &mask)) {
            PointerState s;
            s.location = QPoint(rootX, rootY);
            s.buttonHeld = (mask & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask)) != 0;
            return s;
        }
    }
    return std::nullopt;
}

QString X11Pointer::unavailableReason() const {
    auto* self = const_cast<X11Pointer*>(this);
    std::lock_guard lock(self->m_mutex);
    if (self->open()) return {};
    if (isWaylandSession())
        return QStringLiteral("The pointer position isn't available on this system (Wayland shows it to no app).");
    return QStringLiteral("The pointer position isn't available on this system (no X display).");
}

}  // namespace pellora::platform::linux_backend
