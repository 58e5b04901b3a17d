#include "platform/linux/X11SessionInput.h"

#include "platform/linux/DisplaySession.h"
#include "platform/linux/MacKeys.h"

#include <QSocketNotifier>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

namespace pellora::platform::linux_backend {

namespace {

Display* dpy(void* p) { return static_cast<Display*>(p); }

// Scroll steps come as buttons 4 to 7; they are no clicks.
bool isScroll(int button) { return button >= 4 && button <= 7; }

}  // namespace

X11SessionInput::X11SessionInput() {
    if (isWaylandSession()) {
        m_reason = QStringLiteral("The keyboard and mouse of the session aren't available on this system (Wayland shows "
                                  "them to no app).");
        return;
    }
    if (qEnvironmentVariableIsEmpty("DISPLAY") || !(m_events = XOpenDisplay(nullptr)) ||
        !(m_query = XOpenDisplay(nullptr))) {
        m_reason = QStringLiteral("The keyboard and mouse of the session aren't available on this system (no X display).");
        return;
    }
    Display* d = dpy(m_events);
    int event = 0, error = 0, major = 2, minor = 2;
    if (!XQueryExtension(d, "XInputExtension", &m_xiOpcode, &event, &error) || XIQueryVersion(d, &major, &minor) != Success ||
        major < 2 || (major == 2 && minor < 2)) {
        m_reason = QStringLiteral("The keyboard and mouse of the session aren't available on this system (the X server "
                                  "lacks XInput 2.2).");
        return;
    }
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    XISetMask(bits, XI_RawKeyPress);
    XISetMask(bits, XI_RawButtonPress);
    XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
    XISelectEvents(d, DefaultRootWindow(d), &mask, 1);
    readModifierMap();
    readPositions();
    XFlush(d);
    m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(d), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { readEvents(); });
}

X11SessionInput::~X11SessionInput() {
    m_notifier.reset();
    if (m_events) XCloseDisplay(dpy(m_events));
    if (m_query) XCloseDisplay(dpy(m_query));
}

QString X11SessionInput::unavailableReason() { return m_reason; }

void X11SessionInput::readModifierMap() {
    Display* d = dpy(m_events);
    m_optionKeys.reset();
    m_modifierKeys.reset();
    XModifierKeymap* map = XGetModifierMapping(d);
    if (!map) return;
    for (int mod = 0; mod < 8; ++mod)
        for (int k = 0; k < map->max_keypermod; ++k) {
            const KeyCode code = map->modifiermap[mod * map->max_keypermod + k];
            if (!code) continue;
            m_modifierKeys.set(code);
            if (mod == Mod1MapIndex) m_optionKeys.set(code);
        }
    XFreeModifiermap(map);
}

void X11SessionInput::readPositions() {
    std::lock_guard lock(m_mutex);
    m_positions = macKeyCodesByPosition(m_query);
}

void X11SessionInput::readEvents() {
    if (!m_reason.isEmpty()) return;
    Display* d = dpy(m_events);
    bool optionDown = false;
    while (XEventsQueued(d, QueuedAfterReading) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == MappingNotify) {
            XRefreshKeyboardMapping(&e.xmapping);
            readModifierMap();
            readPositions();
            continue;
        }
        XGenericEventCookie* cookie = &e.xcookie;
        if (cookie->type != GenericEvent || cookie->extension != m_xiOpcode || !XGetEventData(d, cookie)) continue;
        const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
        const int detail = raw->detail;
        if (cookie->evtype == XI_RawKeyPress && detail >= 0 && detail < 256) {
            if (m_optionKeys.test(std::size_t(detail))) optionDown = true;
            if (!m_modifierKeys.test(std::size_t(detail))) ++m_keys;
        } else if (cookie->evtype == XI_RawButtonPress && !isScroll(detail)) {
            ++m_clicks;
        }
        XFreeEventData(d, cookie);
    }
    // Reported from the event loop, never from inside a caller's reading of the counters.
    if (optionDown && m_optionDown) QTimer::singleShot(0, m_notifier.get(), [this] { if (m_optionDown) m_optionDown(); });
}

unsigned int X11SessionInput::pointerMask() {
    std::lock_guard lock(m_mutex);
    Display* d = dpy(m_query);
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned int mask = 0;
    for (int screen = 0; screen < ScreenCount(d); ++screen)
        if (XQueryPointer(d, RootWindow(d, screen), &root, &child, &rx, &ry, &wx, &wy, &mask)) break;
    return mask;
}

std::uint64_t X11SessionInput::modifierFlags() {
    if (!m_reason.isEmpty()) return 0;
    const unsigned int mask = pointerMask();
    std::uint64_t flags = 0;
    if (mask & ShiftMask) flags |= SyntheticInput::shift;
    if (mask & ControlMask) flags |= SyntheticInput::control;
    if (mask & Mod1Mask) flags |= SyntheticInput::option;
    if (mask & Mod4Mask) flags |= SyntheticInput::command;
    return flags;
}

bool X11SessionInput::mouseButtonDown() {
    if (!m_reason.isEmpty()) return false;
    return (pointerMask() & (Button1Mask | Button2Mask | Button3Mask)) != 0;
}

bool X11SessionInput::isKeyDown(std::uint16_t macKeyCode) {
    if (!m_reason.isEmpty()) return false;
    std::lock_guard lock(m_mutex);
    Display* d = dpy(m_query);
    // The key at the code's position, whatever the layout puts on it; by symbol only where the
    // keymap names no positions.
    KeyCode code = 0;
    for (std::size_t k = 0; k < m_positions.size() && !code; ++k)
        if (m_positions[k] == macKeyCode) code = KeyCode(k);
    if (!code)
        if (const auto keysym = keysymForMacKeyCode(macKeyCode)) code = XKeysymToKeycode(d, *keysym);
    if (!code) return false;
    char keys[32] = {};
    XQueryKeymap(d, keys);
    return (keys[code / 8] >> (code % 8)) & 1;
}

std::uint32_t X11SessionInput::keyDownCount() {
    readEvents();
    return m_keys;
}

std::uint32_t X11SessionInput::clickCount() {
    readEvents();
    return m_clicks;
}

bool X11SessionInput::setOptionDownHandler(std::function<void()> handler) {
    m_optionDown = std::move(handler);
    return m_reason.isEmpty();
}

}  // namespace pellora::platform::linux_backend
