#include "platform/linux/X11GlobalHotKey.h"

#include "platform/linux/DisplaySession.h"
#include "platform/linux/MacKeys.h"
#include "platform/linux/X11KeyGrabs.h"

#include <QSocketNotifier>
#include <QtGlobal>

#include <X11/Xlib.h>

namespace pellora::platform::linux_backend {

namespace {

Display* dpy(void* d) { return static_cast<Display*>(d); }

}  // namespace

unsigned int x11Modifiers(std::uint32_t carbon) {
    unsigned int m = 0;
    if (carbon & 0x1000) m |= ControlMask;
    if (carbon & 0x800) m |= Mod1Mask;
    if (carbon & 0x200) m |= ShiftMask;
    if (carbon & 0x100) m |= Mod4Mask;
    return m;
}

X11GlobalHotKey::X11GlobalHotKey() {
    // Under Wayland a grab on Xwayland's root window sees keys only while an X program has the
    // focus: that is no global hot key, so none is offered.
    if (isWaylandSession() || qEnvironmentVariableIsEmpty("DISPLAY")) return;
    m_display = XOpenDisplay(nullptr);
    if (!m_display) return;
    m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(dpy(m_display)), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { readEvents(); });
}

X11GlobalHotKey::~X11GlobalHotKey() {
    m_notifier.reset();
    if (m_display) {
        unregisterKey();
        XCloseDisplay(dpy(m_display));
    }
}

QString X11GlobalHotKey::unavailableReason() const {
    if (m_display) return {};
    if (isWaylandSession())
        return QStringLiteral("Global hot keys aren't available on this system (Wayland gives them to no app).");
    return QStringLiteral("Global hot keys aren't available on this system (they need an X11 display).");
}

bool X11GlobalHotKey::registerKey(std::uint32_t keyCode, std::uint32_t carbonModifiers) {
    unregisterKey();
    if (!m_display) return false;
    Display* d = dpy(m_display);
    const auto keysym = keysymForMacKeyCode(static_cast<std::uint16_t>(keyCode));
    if (!keysym) return false;
    const KeyCode code = XKeysymToKeycode(d, *keysym);
    if (code == 0) return false;
    const unsigned int mods = x11Modifiers(carbonModifiers);
    if (!grabOnRoot(d, {code}, mods).empty()) return false;
    m_keycode = code;
    m_modifiers = mods;
    return true;
}

void X11GlobalHotKey::unregisterKey() {
    if (!m_display || m_keycode == 0) return;
    Display* d = dpy(m_display);
    ungrabOnRoot(d, {unsigned(m_keycode)}, m_modifiers);
    XSync(d, False);
    m_keycode = 0;
    m_modifiers = 0;
}

void X11GlobalHotKey::readEvents() {
    Display* d = dpy(m_display);
    while (XPending(d) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type != KeyPress || m_keycode == 0) continue;
        const unsigned int state = e.xkey.state & ~(LockMask | Mod2Mask);
        if (static_cast<int>(e.xkey.keycode) == m_keycode && (state & (ShiftMask | ControlMask | Mod1Mask | Mod4Mask)) == m_modifiers &&
            m_handler)
            m_handler();
    }
}

}  // namespace pellora::platform::linux_backend
