#include "platform/linux/X11KeyCapture.h"

#include "platform/linux/DisplaySession.h"
#include "platform/linux/MacKeys.h"
#include "platform/linux/X11KeyGrabs.h"

#include <QSocketNotifier>
#include <QTimer>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <algorithm>
#include <set>

namespace pellora::platform::linux_backend {

namespace {

Display* dpy(void* p) { return static_cast<Display*>(p); }
XkbDescPtr keymap(void* p) { return static_cast<XkbDescPtr>(p); }

// The wheel is open only while Alt is held.
constexpr unsigned int kGrabModifiers = Mod1Mask;

}  // namespace

X11KeyCapture::X11KeyCapture() { m_positions.fill(CapturedKey::noCode); }

X11KeyCapture::~X11KeyCapture() {
    stop();
    m_notifier.reset();
    if (m_keymap) XkbFreeKeyboard(keymap(m_keymap), 0, True);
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
    int event = 0, error = 0, major = 2, minor = 2;
    // Other keys are noticed only through raw events: without them nothing could close the wheel.
    if (!XQueryExtension(d, "XInputExtension", &m_xiOpcode, &event, &error) || XIQueryVersion(d, &major, &minor) != Success ||
        major < 2 || (major == 2 && minor < 2)) {
        XCloseDisplay(d);
        m_display = nullptr;
        return false;
    }
    // A held key then repeats as presses alone, so a repeat can be told from a new press.
    XkbSetDetectableAutoRepeat(d, True, nullptr);
    m_notifier = std::make_unique<QSocketNotifier>(ConnectionNumber(d), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, [this] { readEvents(); });
    return true;
}

void X11KeyCapture::readKeymap() {
    Display* d = dpy(m_display);
    if (m_keymap) XkbFreeKeyboard(keymap(m_keymap), 0, True);
    m_keymap = XkbGetMap(d, XkbKeySymsMask | XkbKeyTypesMask, XkbUseCoreKbd);
    m_positions = macKeyCodesByPosition(d);
    XkbStateRec state{};
    m_group = XkbGetState(d, XkbUseCoreKbd, &state) == Success ? state.group : 0;
    m_modifiers.reset();
    if (XModifierKeymap* map = XGetModifierMapping(d)) {
        for (int i = 0; i < 8 * map->max_keypermod; ++i)
            if (const KeyCode code = map->modifiermap[i]) m_modifiers.set(code);
        XFreeModifiermap(map);
    }
}

CapturedKey X11KeyCapture::describe(unsigned int code, unsigned int state, bool down) const {
    CapturedKey key;
    key.down = down;
    if (code >= 256) return key;
    key.macKeyCode = m_positions[code];
    XkbDescPtr xkb = keymap(m_keymap);
    if (!xkb || int(code) < xkb->min_key_code || int(code) > xkb->max_key_code) return key;
    const int groups = XkbKeyNumGroups(xkb, code);
    if (groups <= 0) return key;
    const int group = (state ? XkbGroupForCoreState(state) : m_group) % groups;
    int level = (state & ShiftMask) ? 1 : 0;
    if (level >= XkbKeyGroupWidth(xkb, code, group)) level = 0;
    if (const auto c = characterForKeysym(XkbKeySymEntry(xkb, code, level, group))) key.characters = QString::fromUcs4(&*c, 1);
    return key;
}

void X11KeyCapture::grabKeys() {
    XkbDescPtr xkb = keymap(m_keymap);
    if (!xkb) return;
    std::vector<unsigned int> codes;
    for (int code = xkb->min_key_code; code <= xkb->max_key_code && code < 256; ++code) {
        if (m_modifiers.test(std::size_t(code)) || m_grabbed.test(std::size_t(code))) continue;
        if (!m_wanted || !m_wanted(describe(unsigned(code), 0, true))) continue;
        codes.push_back(unsigned(code));
    }
    // A combination another client holds stays its own.
    const std::set<unsigned int> refused = grabOnRoot(dpy(m_display), codes, kGrabModifiers);
    for (const unsigned int code : codes)
        if (!refused.count(code)) m_grabbed.set(code);
}

void X11KeyCapture::ungrabKeys() {
    std::vector<unsigned int> codes;
    for (std::size_t code = 0; code < m_grabbed.size(); ++code)
        if (m_grabbed.test(code)) codes.push_back(unsigned(code));
    ungrabOnRoot(dpy(m_display), codes, kGrabModifiers);
    m_grabbed.reset();
}

void X11KeyCapture::selectRawKeys(bool on) {
    Display* d = dpy(m_display);
    unsigned char bits[XIMaskLen(XI_LASTEVENT)] = {};
    if (on) XISetMask(bits, XI_RawKeyPress);
    XIEventMask mask{XIAllMasterDevices, int(sizeof bits), bits};
    XISelectEvents(d, DefaultRootWindow(d), &mask, 1);
}

bool X11KeyCapture::start(Filter wanted, Handler handler) {
    if (m_capturing) return true;
    if (!open()) return false;
    m_wanted = std::move(wanted);
    m_handler = std::move(handler);
    m_capturing = true;
    m_down.reset();
    m_unclaimed.clear();
    readKeymap();
    selectRawKeys(true);
    grabKeys();
    // Events read along with the replies wait in Xlib's queue, where the notifier can't see them.
    QTimer::singleShot(0, m_notifier.get(), [this] { readEvents(); });
    return true;
}

void X11KeyCapture::rechoose() {
    if (!m_capturing) return;
    ungrabKeys();
    grabKeys();
    QTimer::singleShot(0, m_notifier.get(), [this] { readEvents(); });
}

void X11KeyCapture::stop() {
    if (!m_capturing) return;
    Display* d = dpy(m_display);
    readEvents();
    m_capturing = false;
    m_wanted = nullptr;
    m_handler = nullptr;
    // A taken key still held keeps its grab until released; its release is then dropped here.
    ungrabKeys();
    selectRawKeys(false);
    m_unclaimed.clear();
    XSync(d, False);
}

void X11KeyCapture::report(const CapturedKey& key) {
    const Handler handler = m_handler;
    if (handler) handler(key);
}

bool X11KeyCapture::readQueued() {
    Display* d = dpy(m_display);
    bool any = false;
    while (XEventsQueued(d, QueuedAfterReading) > 0) {
        any = true;
        XEvent e;
        XNextEvent(d, &e);
        if (e.type == MappingNotify) {
            XRefreshKeyboardMapping(&e.xmapping);
            if (m_capturing) {
                ungrabKeys();
                readKeymap();
                grabKeys();
            }
            continue;
        }
        XGenericEventCookie* cookie = &e.xcookie;
        if (cookie->type == GenericEvent && cookie->extension == m_xiOpcode) {
            if (!XGetEventData(d, cookie)) continue;
            const auto* raw = static_cast<const XIRawEvent*>(cookie->data);
            const int code = raw->detail;
            const bool repeat = (raw->flags & XIKeyRepeat) != 0;
            XFreeEventData(d, cookie);
            if (!m_capturing || cookie->evtype != XI_RawKeyPress || code < 0 || code >= 256) continue;
            if (m_modifiers.test(std::size_t(code))) continue;
            // A taken key's own press follows its raw press; one that doesn't come went elsewhere
            // (pressed with other modifiers than the grab's).
            if (m_grabbed.test(std::size_t(code))) {
                m_unclaimed.push_back(unsigned(code));
                continue;
            }
            CapturedKey key = describe(unsigned(code), 0, true);
            key.repeat = repeat;
            key.taken = false;
            report(key);
            continue;
        }
        if ((e.type != KeyPress && e.type != KeyRelease) || !m_capturing) continue;
        const unsigned int code = e.xkey.keycode;
        if (code >= 256) continue;
        CapturedKey key = describe(code, e.xkey.state, e.type == KeyPress);
        key.repeat = key.down && m_down.test(code);
        m_down.set(code, key.down);
        if (key.down) {
            if (const auto it = std::find(m_unclaimed.begin(), m_unclaimed.end(), code); it != m_unclaimed.end())
                m_unclaimed.erase(it);
            // Another key pressed while a taken key is held comes here through that key's grab:
            // it is too late to hand it on, so at least the keys after it go on untouched.
            if (!m_grabbed.test(code)) XUngrabKeyboard(d, CurrentTime);
        }
        report(key);
    }
    return any;
}

void X11KeyCapture::readEvents() {
    if (!m_display) return;
    Display* d = dpy(m_display);
    readQueued();
    // Raw presses of taken keys without their own press: after a round trip, everything the server
    // made of those presses is here.
    if (!m_unclaimed.empty() && m_capturing) {
        XSync(d, False);
        readQueued();
        const auto unclaimed = std::move(m_unclaimed);
        m_unclaimed.clear();
        for (const unsigned int code : unclaimed) {
            CapturedKey key = describe(code, 0, true);
            key.taken = false;
            report(key);
        }
    }
}

}  // namespace pellora::platform::linux_backend
