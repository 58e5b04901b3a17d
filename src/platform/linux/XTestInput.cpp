#include "platform/linux/XTestInput.h"

#include "platform/linux/DisplaySession.h"
#include "platform/linux/MacKeys.h"

#include <QGuiApplication>
#include <QList>
#include <QScreen>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace pellora::platform::linux_backend {

namespace {

Display* dpy(void* p) { return static_cast<Display*>(p); }

// X positions are 16-bit; a point is brought within the screen before it is sent.
int clampToScreen(double v, int size) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::clamp(std::floor(v), 0.0, static_cast<double>(std::max(size - 1, 0))));
}

// Points are the application's own screen coordinates, which the screenshot and the toolkits'
// accessibility extents use too; X moves in device pixels. A scaled screen (QT_SCALE_FACTOR,
// QT_SCREEN_SCALE_FACTORS, a high Xft.dpi) keeps its top left corner in both, and only the
// distance from it is scaled. The screens are read on the calling thread (the task tools' main
// thread).
QPointF toDevicePixels(QPointF p) {
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return p;
    QScreen* screen = QGuiApplication::screenAt(p.toPoint());
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return p;
    const QPointF origin = screen->geometry().topLeft();
    return origin + (p - origin) * screen->devicePixelRatio();
}

// The modifier keys of the Mac flags, in the order they go down.
std::vector<unsigned long> modifierKeysyms(std::uint64_t flags) {
    std::vector<unsigned long> out;
    if (flags & SyntheticInput::control) out.push_back(XK_Control_L);
    if (flags & SyntheticInput::option) out.push_back(XK_Alt_L);
    if (flags & SyntheticInput::shift) out.push_back(XK_Shift_L);
    if (flags & SyntheticInput::command) out.push_back(XK_Super_L);
    return out;
}

// The characters of a text as code points.
std::vector<char32_t> codePoints(const QString& text) {
    std::vector<char32_t> out;
    for (const char32_t c : text.toUcs4()) out.push_back(c);
    return out;
}

QString characterName(char32_t c) {
    return QStringLiteral("U+") + QStringLiteral("%1").arg(static_cast<uint>(c), 4, 16, QLatin1Char('0')).toUpper();
}

}  // namespace

XTestInput::~XTestInput() {
    if (!m_display) return;
    Display* d = dpy(m_display);
    // Give the lent keycodes back their emptiness.
    for (const auto& [keysym, keycode] : m_lent) {
        KeySym none[2] = {NoSymbol, NoSymbol};
        XChangeKeyboardMapping(d, static_cast<int>(keycode), 2, none, 1);
    }
    XSync(d, False);
    XCloseDisplay(d);
}

bool XTestInput::open() {
    if (m_display) return m_hasXTest;
    if (m_tried) return false;
    m_tried = true;
    if (isWaylandSession()) return false;
    m_display = XOpenDisplay(nullptr);
    if (!m_display) return false;
    int event = 0, error = 0, major = 0, minor = 0;
    m_hasXTest = XTestQueryExtension(dpy(m_display), &event, &error, &major, &minor);
    return m_hasXTest;
}

QString XTestInput::unavailableReason() {
    std::lock_guard lock(m_mutex);
    if (open()) return {};
    if (isWaylandSession())
        return QStringLiteral("Synthetic input isn't available on this system (Wayland doesn't let apps send input to others).");
    if (!m_display) return QStringLiteral("Synthetic input isn't available on this system (no X display).");
    return QStringLiteral("Synthetic input isn't available on this system (the X server has no XTEST extension).");
}

bool XTestInput::moveMouse(QPointF to) {
    to = toDevicePixels(to);
    std::lock_guard lock(m_mutex);
    if (!open()) return false;
    Display* d = dpy(m_display);
    const int screen = DefaultScreen(d);
    const int x = clampToScreen(to.x(), DisplayWidth(d, screen));
    const int y = clampToScreen(to.y(), DisplayHeight(d, screen));
    const bool ok = XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
    XFlush(d);
    return ok;
}

bool XTestInput::mouseButton(Button button, bool down, QPointF, int) {
    // The pointer is already at the point (moveMouse came first); X toolkits count multiple
    // clicks themselves from the timing, so the click state needs no field of its own.
    std::lock_guard lock(m_mutex);
    if (!open()) return false;
    Display* d = dpy(m_display);
    const bool ok = XTestFakeButtonEvent(d, button == Button::left ? 1 : 3, down, CurrentTime);
    XFlush(d);
    return ok;
}

std::vector<unsigned> XTestInput::spareKeycodes() {
    Display* d = dpy(m_display);
    int min = 0, max = 0;
    XDisplayKeycodes(d, &min, &max);
    int perCode = 0;
    KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(min), max - min + 1, &perCode);
    std::vector<unsigned> out;
    if (!map) return out;
    for (int code = min; code <= max; ++code) {
        bool empty = true;
        for (int i = 0; i < perCode; ++i)
            if (map[(code - min) * perCode + i] != NoSymbol) empty = false;
        if (empty) out.push_back(static_cast<unsigned>(code));
    }
    XFree(map);
    return out;
}

std::pair<unsigned, bool> XTestInput::keycodeFor(unsigned long keysym, bool lend) {
    Display* d = dpy(m_display);
    if (const auto it = m_lent.find(keysym); it != m_lent.end()) return {it->second, false};
    const KeyCode code = XKeysymToKeycode(d, keysym);
    if (code != 0) {
        if (XkbKeycodeToKeysym(d, code, 0, 0) == keysym) return {code, false};
        if (XkbKeycodeToKeysym(d, code, 0, 1) == keysym) return {code, true};
    }
    if (!lend) return {0, false};

    // No key types it directly: lend it a keycode without symbols, or the one lent longest ago.
    unsigned spare = 0;
    const auto free = spareKeycodes();
    if (!free.empty()) {
        spare = free.front();
    } else if (!m_lentOrder.empty()) {
        const unsigned long oldest = m_lentOrder.front();
        m_lentOrder.erase(m_lentOrder.begin());
        spare = m_lent[oldest];
        m_lent.erase(oldest);
    } else {
        return {0, false};
    }
    KeySym both[2] = {keysym, keysym};
    XChangeKeyboardMapping(d, static_cast<int>(spare), 2, both, 1);
    XSync(d, False);
    m_lent[keysym] = spare;
    m_lentOrder.push_back(keysym);
    return {spare, false};
}

bool XTestInput::fakeKey(unsigned keycode, bool down) {
    return XTestFakeKeyEvent(dpy(m_display), keycode, down, CurrentTime);
}

bool XTestInput::key(std::uint16_t macKeyCode, std::uint64_t flags, bool down) {
    std::lock_guard lock(m_mutex);
    if (!open()) return false;
    const auto keysym = keysymForMacKeyCode(macKeyCode);
    if (!keysym) return false;
    const auto [code, shifted] = keycodeFor(*keysym, true);
    if (code == 0) return false;
    // A character that sits on its key's shifted level (on some layouts) needs Shift as well.
    auto modifiers = modifierKeysyms(shifted ? flags | SyntheticInput::shift : flags);
    std::vector<unsigned> modifierCodes;
    for (const unsigned long m : modifiers) {
        const KeyCode c = XKeysymToKeycode(dpy(m_display), m);
        // Without that modifier the combination would be another one (Command-Q a plain q).
        if (c == 0) return false;
        modifierCodes.push_back(c);
    }
    bool ok = true;
    if (down) {
        for (const unsigned c : modifierCodes) ok = fakeKey(c, true) && ok;
        ok = fakeKey(code, true) && ok;
    } else {
        ok = fakeKey(code, false) && ok;
        for (auto it = modifierCodes.rbegin(); it != modifierCodes.rend(); ++it) ok = fakeKey(*it, false) && ok;
    }
    XFlush(dpy(m_display));
    return ok;
}

bool XTestInput::typeText(const QString& text) {
    std::lock_guard lock(m_mutex);
    if (!open()) return false;
    Display* d = dpy(m_display);
    const KeyCode shift = XKeysymToKeycode(d, XK_Shift_L);
    bool ok = true;
    for (const char32_t c : codePoints(text)) {
        const auto keysym = keysymForCharacter(c);
        if (!keysym) return false;
        const auto [code, shifted] = keycodeFor(*keysym, true);
        if (code == 0 || (shifted && shift == 0)) return false;
        if (shifted) ok = fakeKey(shift, true) && ok;
        ok = fakeKey(code, true) && ok;
        ok = fakeKey(code, false) && ok;
        if (shifted) ok = fakeKey(shift, false) && ok;
        if (!ok) break;
    }
    XSync(d, False);
    return ok;
}

QString XTestInput::untypeable(const QString& text) {
    std::lock_guard lock(m_mutex);
    if (!open()) return QStringLiteral("Synthetic input isn't available on this system (no X display).");
    bool spareChecked = false, spareLeft = false;
    for (const char32_t c : codePoints(text)) {
        const auto keysym = keysymForCharacter(c);
        if (!keysym)
            return QStringLiteral("Can't type the control character %1; leave it out of the text.").arg(characterName(c));
        if (keycodeFor(*keysym, false).first != 0) continue;
        if (!spareChecked) {
            spareLeft = !spareKeycodes().empty() || !m_lent.empty();
            spareChecked = true;
        }
        if (!spareLeft)
            return QStringLiteral("Can't type \"%1\": the keyboard has no key for it and no free key to lend it.")
                .arg(QString::fromUcs4(&c, 1));
    }
    return {};
}

bool XTestInput::scroll(int vertical, int horizontal) {
    std::lock_guard lock(m_mutex);
    if (!open()) return false;
    Display* d = dpy(m_display);
    bool ok = true;
    // Wheel buttons: 4 up, 5 down, 6 left, 7 right; one click per line.
    const auto clicks = [&](unsigned button, int n) {
        for (int i = 0; i < n; ++i) {
            ok = XTestFakeButtonEvent(d, button, True, CurrentTime) && ok;
            ok = XTestFakeButtonEvent(d, button, False, CurrentTime) && ok;
        }
    };
    clicks(vertical >= 0 ? 4 : 5, std::abs(vertical));
    clicks(horizontal >= 0 ? 6 : 7, std::abs(horizontal));
    XFlush(d);
    return ok;
}

}  // namespace pellora::platform::linux_backend
