#include "platform/linux/X11KeyCapture.h"

#include "platform/linux/DisplaySession.h"
#include "platform/linux/MacKeys.h"

#include <QSocketNotifier>
#include <QTimer>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace pellora::platform::linux_backend {

namespace {

Display* dpy(void* p) { return static_cast<Display*>(p); }

}  // namespace

X11KeyCapture::X11KeyCapture() = default;

X11KeyCapture::~X11KeyCapture() {
    stop();
    m_notifier.reset();
    if (m_display) XCloseDisplay(dpy(m_display));
}

bool X11KeyCapture::open() {
    if (m_display) return true;
    if (m_tried) return false;
    m_tried = true;
    if (isWaylandSession() || qEnvironmentVariableIsEmpty("DISPLAY")) return false;
    m_display = XOpenDisplay(nullptr);
    if (!m_display) return false;
    Display* d = dpy(m_display);
    // A held key then repeats as presses alone, so a repeat can be told from a new press.
    XkbSetDetectableAutoRepeat(d, True, nullptr);
    m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(d), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { readEvents(); });
    return true;
}

bool X11KeyCapture::start(Handler handler) {
    if (m_capturing) return true;
    if (!open()) return false;
    Display* d = dpy(m_display);
    const int result = XGrabKeyboard(d, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync, CurrentTime);
    if (result != GrabSuccess) return false;
    m_handler = std::move(handler);
    m_capturing = true;
    m_down.reset();
    m_passed.clear();
    // Events read along with the grab's reply wait in Xlib's queue, where the notifier can't see them.
    QTimer::singleShot(0, m_notifier.get(), [this] { readEvents(); });
    return true;
}

void X11KeyCapture::stop() {
    if (!m_capturing) return;
    Display* d = dpy(m_display);
    readEvents();
    m_capturing = false;
    m_handler = nullptr;
    XUngrabKeyboard(d, CurrentTime);
    // The presses passed on go to the application in front now that nothing holds the keyboard.
    for (const unsigned int code : m_passed) {
        XTestFakeKeyEvent(d, code, True, 0);
        XTestFakeKeyEvent(d, code, False, 0);
    }
    m_passed.clear();
    XSync(d, False);
}

void X11KeyCapture::readEvents() {
    if (!m_display) return;
    Display* d = dpy(m_display);
    while (XEventsQueued(d, QueuedAfterReading) > 0) {
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == MappingNotify) {
            XRefreshKeyboardMapping(&e.xmapping);
            continue;
        }
        if ((e.type != KeyPress && e.type != KeyRelease) || !m_capturing) continue;
        const unsigned int code = e.xkey.keycode;
        if (code >= 256) continue;
        CapturedKey key;
        key.down = e.type == KeyPress;
        key.repeat = key.down && m_down.test(code);
        m_down.set(code, key.down);
        const int group = XkbGroupForCoreState(e.xkey.state);
        if (const auto mac = macKeyCodeForKeysym(XkbKeycodeToKeysym(d, KeyCode(code), group, 0))) key.macKeyCode = *mac;
        const int level = (e.xkey.state & ShiftMask) ? 1 : 0;
        if (const auto c = characterForKeysym(XkbKeycodeToKeysym(d, KeyCode(code), group, level)))
            key.characters = QString::fromUcs4(&*c, 1);
        const Handler handler = m_handler;
        const bool swallowed = handler && handler(key);
        if (!swallowed && key.down) m_passed.push_back(code);
    }
}

}  // namespace pellora::platform::linux_backend
