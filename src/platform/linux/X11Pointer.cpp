#include "platform/linux/X11Pointer.h"

#include "platform/linux/DisplaySession.h"

#include <QMetaObject>
#include <QSocketNotifier>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace pellora::platform::linux_backend {

namespace {
Display* dpy(void* p) { return static_cast<Display*>(p); }
}  // namespace

X11Pointer::X11Pointer() = default;

X11Pointer::~X11Pointer() {
    m_notifier.reset();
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
    std::optional<PointerState> result;
    // The pointer may be on another screen of the display: ask each root until one holds it.
    for (int screen = 0; screen < ScreenCount(d) && !result; ++screen) {
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, winX = 0, winY = 0;
        unsigned int mask = 0;
        if (XQueryPointer(d, RootWindow(d, screen), &root, &child, &rootX, &rootY, &winX, &winY, &mask)) {
            PointerState s;
            s.location = QPoint(rootX, rootY);
            s.buttonHeld = (mask & (Button1Mask | Button2Mask | Button3Mask | Button4Mask | Button5Mask)) != 0;
            result = s;
        }
    }
    // Waiting for the reply may have read motion into Xlib's queue, where the socket notifier no
    // longer sees it: the main thread reads it next.
    if (m_notifier && !m_drainPosted && XEventsQueued(d, QueuedAlready) > 0) {
        m_drainPosted = true;
        QMetaObject::invokeMethod(m_notifier.get(), [this] { readEvents(); }, Qt::QueuedConnection);
    }
    return result;
}

QString X11Pointer::unavailableReason() const {
    auto* self = const_cast<X11Pointer*>(this);
    std::lock_guard lock(self->m_mutex);
    if (self->open()) return {};
    if (isWaylandSession())
        return QStringLiteral("The pointer position isn't available on this system (Wayland shows it to no app).");
    return QStringLiteral("The pointer position isn't available on this system (no X display).");
}

bool X11Pointer::selectMotion(bool on) {
    Display* d = dpy(m_display);
    if (!m_xiOpcode) {
        int event = 0, error = 0, major = 2, minor = 2;
        // Before 2.1 a grabbing client took the raw events from everybody else.
        if (!XQueryExtension(d, "XInputExtension", &m_xiOpcode, &event, &error) ||
            XIQueryVersion(d, &major, &minor) != Success || major < 2 || (major == 2 && minor < 1)) {
            m_xiOpcode = 0;
            return false;
        }
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (on) {
        XISetMask(bits, XI_RawMotion);
        XISetMask(bits, XI_RawButtonPress);
        XISetMask(bits, XI_RawButtonRelease);
    }
    XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
    for (int screen = 0; screen < ScreenCount(d); ++screen) XISelectEvents(d, RootWindow(d, screen), &mask, 1);
    XFlush(d);
    return true;
}

bool X11Pointer::setMotionHandler(std::function<void()> handler) {
    std::lock_guard lock(m_mutex);
    if (!open()) return false;
    const bool on = bool(handler);
    if (!selectMotion(on)) return false;
    m_moved = std::move(handler);
    if (on && !m_notifier) {
        m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(dpy(m_display)), QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { readEvents(); });
    }
    if (m_notifier) m_notifier->setEnabled(on);
    return true;
}

void X11Pointer::readEvents() {
    bool moved = false;
    std::function<void()> handler;
    {
        std::lock_guard lock(m_mutex);
        handler = m_moved;
        m_drainPosted = false;
        Display* d = dpy(m_display);
        // Everything waiting is one report: a fast mouse sends hundreds of motions a second.
        while (XEventsQueued(d, QueuedAfterReading) > 0) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.xcookie.type == GenericEvent && e.xcookie.extension == m_xiOpcode) moved = true;
        }
    }
    // Outside the lock: the handler reads the pointer.
    if (moved && handler) handler();
}

}  // namespace pellora::platform::linux_backend
