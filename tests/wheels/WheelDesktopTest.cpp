// The wheel on the test session's real X server and window manager (openbox binding Alt+F4 and
// Alt+Tab): keys and the pointer are driven through XTEST and held as a hand holds them, the
// session's input is read through XInput 2 and XQueryPointer, the wheel's own keys are taken
// while it is open and every other key reaches a window of the test's own in front, and a probe
// program is opened through its desktop entry and has its window moved.
#include "WheelFixture.h"

#include "core/Settings.h"
#include "platform/linux/DesktopFileSharing.h"
#include "platform/linux/EwmhRunningApps.h"
#include "platform/linux/X11GlobalHotKey.h"
#include "platform/linux/X11KeyCapture.h"
#include "platform/linux/X11Pointer.h"
#include "platform/linux/X11SessionInput.h"
#include "platform/linux/XdgFileSelection.h"
#include "support/ScopedEnv.h"
#include "support/SkipOrFail.h"
#include "support/TestPlatform.h"
#include "ui/Toast.h"
#include "wheels/ShareMenu.h"
#include "wheels/SmartWheel.h"
#include "wheels/WheelPanel.h"
#include "wheels/WheelStore.h"
#include "wheels/WheelTrigger.h"

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMenu>
#include <QUrlQuery>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstring>
#include <thread>

namespace pellora::testing {
namespace {

using namespace platform::linux_backend;

const QString kProbeName = QStringLiteral("Pellora Probe");
// The waits end as soon as their state is reached; the limit is long, for a busy machine.
constexpr int kWaitMs = 30000;

// Keys and the pointer of the test display, as a user's hands would move them.
class Hands {
public:
    // A brief press never repeats; on a busy machine a 120 ms hold can stretch past the server's
    // repeat delay, so the server repeats no key while these hands are at work.
    Hands() : m_d(XOpenDisplay(nullptr)) {
        if (m_d) XAutoRepeatOff(m_d);
    }
    ~Hands() {
        if (!m_d) return;
        XAutoRepeatOn(m_d);
        XCloseDisplay(m_d);
    }
    Display* display() const { return m_d; }
    void key(KeySym sym, bool down) {
        if (!m_d) return;
        code(XKeysymToKeycode(m_d, sym), down);
    }
    void code(unsigned int keycode, bool down) {
        XTestFakeKeyEvent(m_d, keycode, down, 0);
        XSync(m_d, False);
    }
    // The key code of a position of the keymap ("TLDE": left of 1); 0 when there is none.
    unsigned int keyAt(const char* name) {
        unsigned int found = 0;
        XkbDescPtr xkb = XkbGetMap(m_d, 0, XkbUseCoreKbd);
        if (xkb && XkbGetNames(m_d, XkbKeyNamesMask, xkb) == Success)
            for (int c = xkb->min_key_code; c <= xkb->max_key_code && !found; ++c)
                if (std::strncmp(xkb->names->keys[c].name, name, XkbKeyNameLength) == 0) found = unsigned(c);
        if (xkb) XkbFreeKeyboard(xkb, 0, True);
        return found;
    }
    // Whether any key is down now in the server's eyes.
    bool anyKeyDown() {
        char keys[32] = {};
        XQueryKeymap(m_d, keys);
        return std::any_of(std::begin(keys), std::end(keys), [](char c) { return c != 0; });
    }
    // The window the window manager calls active.
    Window activeWindow() {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        Window w = 0;
        if (XGetWindowProperty(m_d, DefaultRootWindow(m_d), XInternAtom(m_d, "_NET_ACTIVE_WINDOW", False), 0, 1, False,
                               XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
            data && count == 1)
            w = *reinterpret_cast<Window*>(data);
        if (data) XFree(data);
        return w;
    }
    void tap(KeySym sym) {
        key(sym, true);
        key(sym, false);
    }
    void moveTo(int x, int y) {
        XTestFakeMotionEvent(m_d, -1, x, y, 0);
        XSync(m_d, False);
    }
    void click() {
        XTestFakeButtonEvent(m_d, 1, True, 0);
        XTestFakeButtonEvent(m_d, 1, False, 0);
        XSync(m_d, False);
    }
    void scroll() {
        XTestFakeButtonEvent(m_d, 4, True, 0);
        XTestFakeButtonEvent(m_d, 4, False, 0);
        XSync(m_d, False);
    }
    // Whether another program can take the keyboard now (and gives it back).
    bool canGrabKeyboard() {
        const int result = XGrabKeyboard(m_d, DefaultRootWindow(m_d), False, GrabModeAsync, GrabModeAsync, CurrentTime);
        XUngrabKeyboard(m_d, CurrentTime);
        XSync(m_d, False);
        return result == GrabSuccess;
    }

private:
    Display* m_d;
};

// A top-level window of the test's own, on a connection of its own, standing for the app in
// front: it records the keys it gets and whether the window manager asked it to close.
class FrontWindow {
public:
    struct Key {
        bool down;
        unsigned int code;
        unsigned int state;
        QString text;
    };

    explicit FrontWindow(int x) : m_d(XOpenDisplay(nullptr)) {
        m_w = XCreateSimpleWindow(m_d, DefaultRootWindow(m_d), x, 60, 240, 120, 0, 0, 0);
        XStoreName(m_d, m_w, "Front");
        XWMHints hints{};
        hints.flags = InputHint;
        hints.input = True;
        XSetWMHints(m_d, m_w, &hints);
        m_delete = XInternAtom(m_d, "WM_DELETE_WINDOW", False);
        XSetWMProtocols(m_d, m_w, &m_delete, 1);
        XSelectInput(m_d, m_w, KeyPressMask | KeyReleaseMask);
        XMapRaised(m_d, m_w);
        XSync(m_d, False);
    }
    ~FrontWindow() {
        XDestroyWindow(m_d, m_w);
        XCloseDisplay(m_d);
    }
    Window id() const { return m_w; }
    // Gives it the keyboard focus, as a click would.
    bool focus() {
        return waitUntil([&] {
            XSetInputFocus(m_d, m_w, RevertToParent, CurrentTime);
            XSync(m_d, False);
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(m_d, &focus, &revert);
            return focus == m_w;
        });
    }
    void read() {
        while (XPending(m_d)) {
            XEvent e;
            XNextEvent(m_d, &e);
            if (e.type == KeyPress || e.type == KeyRelease) {
                char text[8] = {};
                const int n = XLookupString(&e.xkey, text, sizeof text, nullptr, nullptr);
                keys.push_back({e.type == KeyPress, e.xkey.keycode, e.xkey.state, QString::fromLatin1(text, n)});
            } else if (e.type == ClientMessage && Atom(e.xclient.data.l[0]) == m_delete) {
                closeAsked = true;
            }
        }
    }
    // The keys it got other than modifiers (Alt goes down before the wheel opens).
    std::vector<Key> plainKeys() {
        read();
        std::vector<Key> out;
        for (const Key& k : keys) {
            const KeySym sym = XkbKeycodeToKeysym(m_d, KeyCode(k.code), 0, 0);
            if (!IsModifierKey(sym)) out.push_back(k);
        }
        return out;
    }

    std::vector<Key> keys;
    bool closeAsked = false;

private:
    Display* m_d;
    Window m_w = 0;
    Atom m_delete = 0;
};

class WheelDesktopTest : public PlatformTest {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) SKIP_OR_FAIL_UNDER_CI() << "needs the test session's X display";
        PlatformTest::SetUp();
        ASSERT_TRUE(m_home.isValid());
        ASSERT_NE(m_hands.display(), nullptr);
        // The probe's desktop entry, in a data folder of the test's own.
        m_record = m_home.filePath("record.txt");
        QDir().mkpath(m_home.filePath("applications"));
        m_entry = m_home.filePath("applications/pellora-probe.desktop");
        QFile entry(m_entry);
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nCategories=System;FileManager;\n"
                                   "Exec=\"%2\" \"%3\"\n")
                        .arg(kProbeName, QStringLiteral(PELLORA_PROBE), m_record)
                        .toUtf8());
        entry.close();
        m_env.emplace_back(std::make_unique<ScopedEnv>("XDG_DATA_HOME", m_home.path().toUtf8()));

        auto s = platform::services();
        m_running = std::make_shared<EwmhRunningApps>();
        s.runningApps = m_running;
        s.sessionInput = m_input = std::make_shared<X11SessionInput>();
        s.keyCapture = std::make_shared<X11KeyCapture>();
        s.pointer = std::make_shared<X11Pointer>();
        s.fileSelection = m_files = std::make_shared<XdgFileSelection>(m_running);
        platform::install(s);
        ASSERT_EQ(m_input->unavailableReason(), QString());
        ASSERT_TRUE(waitUntil([&] { return m_running->unavailableReason().isEmpty(); }))
            << "the session needs a window manager";
        Settings::shared().d().set("smartWheelEnabled", false);
    }

    void TearDown() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) return;
        m_hands.key(XK_Alt_L, false);
        if (m_layoutChanged) setLayout("us");
        m_trigger.reset();
        // Every probe this test started, found by its record file, window or not: one left
        // running keeps the test's output open and stalls the run.
        for (const qint64 pid : probeProcesses()) ::kill(pid_t(pid), SIGTERM);
        waitUntil([&] { return probeProcesses().empty(); });
        for (const qint64 pid : probeProcesses()) ::kill(pid_t(pid), SIGKILL);
        platform::install({});
        PlatformTest::TearDown();
    }

    qint64 probePid() {
        for (const auto& app : m_running->regularApps())
            if (app.name == kProbeName) return app.pid;
        return 0;
    }
    // The processes whose command line names this test's record file.
    std::vector<qint64> probeProcesses() const {
        std::vector<qint64> out;
        const QByteArray record = m_record.toLocal8Bit();
        for (const QString& name : QDir("/proc").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool number = false;
            const qint64 pid = name.toLongLong(&number);
            if (!number) continue;
            QFile cmdline("/proc/" + name + "/cmdline");
            if (!cmdline.open(QIODevice::ReadOnly)) continue;
            if (cmdline.readAll().split('\0').contains(record)) out.push_back(pid);
        }
        return out;
    }
    QStringList recorded() const {
        QFile f(m_record);
        if (!f.open(QIODevice::ReadOnly)) return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    void startTrigger() {
        m_trigger = std::make_unique<WheelTrigger>();
        m_trigger->start();
    }
    // The files copied now, read off the main thread as the trigger reads them (the clipboard's
    // owner may be this process, which answers meanwhile).
    std::vector<QUrl> copiedFiles() {
        std::vector<QUrl> files;
        std::atomic<bool> done{false};
        std::thread reader([&] {
            files = m_files->files();
            done = true;
        });
        waitUntil([&] { return done.load(); });
        reader.join();
        return files;
    }
    bool wheelShown() const { return m_trigger->panel() && m_trigger->panel()->isVisible(); }
    // Alt pressed and held 0.4 s: the wheel is open, its keys taken.
    void holdAltUntilOpen() {
        m_hands.moveTo(600, 400);
        m_hands.key(XK_Alt_L, true);
        waitMs(400);
        ASSERT_TRUE(waitUntil([&] { return wheelShown(); }, kWaitMs));
        ASSERT_TRUE(m_trigger->keyCaptured());
    }
    // A key held as a finger holds it.
    void hold(KeySym sym, int ms) {
        m_hands.key(sym, true);
        waitMs(ms);
        m_hands.key(sym, false);
        waitMs(50);
    }
    void setLayout(const char* layout) {
        m_layoutChanged = true;
        ASSERT_EQ(QProcess::execute("setxkbmap", {layout}), 0) << "setxkbmap " << layout;
        waitMs(100);
    }
    void waitMs(int ms) {
        QElapsedTimer t;
        t.start();
        waitUntil([&] { return t.elapsed() >= ms; }, ms + 1000);
    }

    QTemporaryDir m_home;
    std::vector<std::unique_ptr<ScopedEnv>> m_env;
    QString m_record;
    QString m_entry;
    Hands m_hands;
    std::shared_ptr<EwmhRunningApps> m_running;
    std::shared_ptr<X11SessionInput> m_input;
    std::shared_ptr<XdgFileSelection> m_files;
    std::unique_ptr<WheelTrigger> m_trigger;
    bool m_layoutChanged = false;
};

TEST_F(WheelDesktopTest, HoldingAltOpensTheWheelAndReleasingOpensTheProbe) {
    WheelStore::shared().setSections({WheelSection{QUuid::createUuid(), {WheelApp{m_entry, QString("pellora-probe")}}}});
    startTrigger();
    EXPECT_FALSE(m_trigger->polling());
    m_hands.moveTo(600, 400);

    QElapsedTimer held;
    m_hands.key(XK_Alt_L, true);
    held.start();
    ASSERT_TRUE(waitUntil([&] { return wheelShown(); }, kWaitMs));
    EXPECT_GE(held.elapsed(), 170);  // not before the hold time
    EXPECT_EQ(m_trigger->panel()->geometry(), QRect(456, 256, 288, 288));  // centred on the pointer
    EXPECT_TRUE(m_trigger->keyCaptured());
    EXPECT_TRUE(m_hands.canGrabKeyboard());  // only the wheel's keys are taken, never the keyboard

    m_hands.moveTo(600, 330);  // straight up: the one slice
    ASSERT_TRUE(waitUntil([&] { return m_trigger->model().selected() == 0; }));
    m_hands.key(XK_Alt_L, false);
    ASSERT_TRUE(waitUntil([&] { return !wheelShown(); }));
    EXPECT_TRUE(waitUntil([&] { return recorded().contains("ready"); }, kWaitMs)) << "the probe didn't start";
    EXPECT_TRUE(m_hands.canGrabKeyboard());  // given back
    EXPECT_TRUE(waitUntil([&] { return !m_trigger->polling(); }));
}

TEST_F(WheelDesktopTest, AKeyOrClickWhileHeldCancels) {
    startTrigger();
    m_hands.moveTo(600, 400);
    for (const bool click : {false, true}) {
        SCOPED_TRACE(click ? "click" : "key");
        m_hands.key(XK_Alt_L, true);
        waitMs(60);
        if (click) m_hands.click();
        else m_hands.tap(XK_x);
        waitMs(400);
        EXPECT_FALSE(wheelShown());
        EXPECT_EQ(m_trigger->phase(), WheelTrigger::Phase::cancelled);
        m_hands.key(XK_Alt_L, false);
        ASSERT_TRUE(waitUntil([&] { return m_trigger->phase() == WheelTrigger::Phase::idle; }));
    }
    EXPECT_TRUE(m_hands.canGrabKeyboard());
}

TEST_F(WheelDesktopTest, AltF4StillClosesTheWindowInFrontAndTheWheel) {
    FrontWindow front(60);
    ASSERT_TRUE(front.focus());
    startTrigger();
    holdAltUntilOpen();
    m_hands.key(XK_F4, true);
    EXPECT_TRUE(waitUntil([&] {
        front.read();
        return front.closeAsked;
    })) << "the window manager never asked the window to close";
    waitMs(100);
    m_hands.key(XK_F4, false);
    EXPECT_FALSE(wheelShown());
    EXPECT_EQ(m_trigger->phase(), WheelTrigger::Phase::cancelled);
    m_hands.key(XK_Alt_L, false);
    EXPECT_TRUE(waitUntil([&] { return m_trigger->phase() == WheelTrigger::Phase::idle; }));
}

TEST_F(WheelDesktopTest, AltTabStillSwitchesWindowsAndClosesTheWheel) {
    FrontWindow back(60), front(400);
    ASSERT_TRUE(front.focus());
    ASSERT_TRUE(waitUntil([&] { return m_hands.activeWindow() == front.id(); })) << "the window manager saw no focus";
    startTrigger();
    holdAltUntilOpen();
    m_hands.key(XK_Tab, true);
    EXPECT_TRUE(waitUntil([&] { return !wheelShown(); }));
    waitMs(100);
    m_hands.key(XK_Tab, false);
    waitMs(50);
    m_hands.key(XK_Alt_L, false);  // the window switcher ends here
    EXPECT_TRUE(waitUntil([&] { return m_hands.activeWindow() == back.id(); }))
        << "the active window is still " << m_hands.activeWindow();
    EXPECT_TRUE(front.plainKeys().empty());  // Tab was the window manager's
}

TEST_F(WheelDesktopTest, OtherKeysReachTheWindowInFrontAsPressedWithTheModifiersHeld) {
    struct Case {
        const char* what;
        bool shift;
        KeySym letter;
        const char* text;
    };
    for (const Case c : {Case{"q", false, XK_q, "q"}, Case{"Shift then a", true, XK_a, "A"}}) {
        SCOPED_TRACE(c.what);
        FrontWindow front(60);
        ASSERT_TRUE(front.focus());
        startTrigger();
        holdAltUntilOpen();
        if (c.shift) {
            m_hands.key(XK_Shift_L, true);
            waitMs(150);  // held, as a person holds it
            EXPECT_TRUE(waitUntil([&] { return bool(m_input->modifierFlags() & platform::SyntheticInput::shift); }, kWaitMs));
        }
        m_hands.key(c.letter, true);
        // The press arrives while the key is still held, not once the wheel has gone.
        EXPECT_TRUE(waitUntil([&] { return !front.plainKeys().empty(); }, kWaitMs));
        waitMs(150);
        EXPECT_EQ(front.plainKeys().size(), 1u);  // no release before the key is let go
        m_hands.key(c.letter, false);
        EXPECT_TRUE(waitUntil([&] { return front.plainKeys().size() >= 2; }, kWaitMs));
        if (c.shift) m_hands.key(XK_Shift_L, false);
        m_hands.key(XK_Alt_L, false);
        waitMs(100);

        const auto keys = front.plainKeys();
        ASSERT_EQ(keys.size(), 2u);
        EXPECT_TRUE(keys[0].down);
        EXPECT_EQ(keys[0].text, c.text);
        EXPECT_TRUE(keys[0].state & Mod1Mask);
        EXPECT_EQ(bool(keys[0].state & ShiftMask), c.shift);
        EXPECT_FALSE(keys[1].down);
        EXPECT_EQ(m_trigger->phase(), WheelTrigger::Phase::idle);
        EXPECT_FALSE(wheelShown());
        EXPECT_FALSE(m_hands.anyKeyDown());
        EXPECT_EQ(m_input->modifierFlags(), 0u);
        m_trigger.reset();
    }
}

TEST_F(WheelDesktopTest, TheWheelsOwnKeysNeverReachTheWindowInFrontOnAnyLayout) {
    const unsigned int leftOfOne = m_hands.keyAt("TLDE");
    ASSERT_NE(leftOfOne, 0u);
    const auto slot = [](const QString& title) {
        WheelSlot s;
        s.title = title;
        return s;
    };
    for (const char* layout : {"de", "us"}) {
        SCOPED_TRACE(layout);
        setLayout(layout);
        FrontWindow front(60);
        ASSERT_TRUE(front.focus());
        startTrigger();
        holdAltUntilOpen();
        // A ring, then a list to type in.
        m_trigger->model().setPages({WheelPage{"Apps", {slot("One"), slot("Two")}, false},
                                     WheelPage{"Convert", {slot("To PNG"), slot("To PDF")}, true}});

        m_hands.code(leftOfOne, true);
        EXPECT_TRUE(waitUntil([&] { return m_trigger->model().page() == 1; }, kWaitMs)) << "no next page";
        EXPECT_TRUE(WheelTrigger::nextKeyDown());  // what the fallback watcher samples, by position too
        waitMs(100);
        m_hands.code(leftOfOne, false);
        waitMs(50);
        hold(XK_p, 120);
        EXPECT_TRUE(waitUntil([&] { return m_trigger->model().query() == "p"; }, kWaitMs));
        hold(XK_BackSpace, 120);
        EXPECT_TRUE(waitUntil([&] { return m_trigger->model().query().isEmpty(); }, kWaitMs));
        EXPECT_TRUE(wheelShown());
        hold(XK_Escape, 120);
        EXPECT_TRUE(waitUntil([&] { return !wheelShown(); }, kWaitMs));
        m_hands.key(XK_Alt_L, false);
        waitMs(100);

        EXPECT_TRUE(front.plainKeys().empty()) << front.plainKeys().size() << " keys reached the window";
        EXPECT_FALSE(m_hands.anyKeyDown());
        m_trigger.reset();
    }
}

TEST_F(WheelDesktopTest, TheSessionsKeysAndClicksAreCounted) {
    const auto keys = m_input->keyDownCount();
    const auto clicks = m_input->clickCount();
    m_hands.tap(XK_Shift_L);  // a modifier is no key press
    m_hands.scroll();          // nor is a scroll step a click
    m_hands.key(XK_Control_L, true);
    EXPECT_TRUE(waitUntil([&] { return m_input->modifierFlags() == platform::SyntheticInput::control; }));
    m_hands.key(XK_Caps_Lock, true);  // a lock key never counts as a modifier
    m_hands.key(XK_Caps_Lock, false);
    EXPECT_EQ(m_input->modifierFlags(), platform::SyntheticInput::control);
    m_hands.key(XK_Control_L, false);
    m_hands.tap(XK_Caps_Lock);  // back off
    m_hands.key(XK_grave, true);
    EXPECT_TRUE(m_input->isKeyDown(50));
    EXPECT_FALSE(m_input->isKeyDown(48));
    m_hands.key(XK_grave, false);
    m_hands.tap(XK_a);
    m_hands.click();
    EXPECT_TRUE(waitUntil([&] { return m_input->keyDownCount() == keys + 2 && m_input->clickCount() == clicks + 1; }))
        << m_input->keyDownCount() - keys << " keys, " << m_input->clickCount() - clicks << " clicks";
    waitMs(100);
    EXPECT_EQ(m_input->keyDownCount(), keys + 2);
    EXPECT_EQ(m_input->clickCount(), clicks + 1);
    EXPECT_FALSE(m_input->mouseButtonDown());
}

TEST_F(WheelDesktopTest, TheProbeIsAFileManagerAndItsCopiedFilesAreTheSelection) {
    EXPECT_FALSE(m_files->isFileManagerFrontmost());
    ASSERT_FALSE(m_running->openEntry(m_entry).running);
    ASSERT_TRUE(waitUntil([&] { return recorded().contains("ready"); }, kWaitMs));
    ASSERT_TRUE(waitUntil([&] { return m_files->isFileManagerFrontmost(); }));

    const QList<QUrl> urls{QUrl::fromLocalFile("/tmp/a b.png"), QUrl::fromLocalFile("/tmp/ü.pdf")};
    auto* copied = new QMimeData;
    copied->setUrls(urls);
    QGuiApplication::clipboard()->setMimeData(copied);
    EXPECT_EQ(copiedFiles(), std::vector<QUrl>(urls.begin(), urls.end()));

    auto* gnome = new QMimeData;
    gnome->setData("x-special/gnome-copied-files", "copy\nfile:///tmp/one.txt\nfile:///tmp/two%20words.txt");
    QGuiApplication::clipboard()->setMimeData(gnome);
    EXPECT_EQ(copiedFiles(),
              (std::vector<QUrl>{QUrl::fromLocalFile("/tmp/one.txt"), QUrl::fromLocalFile("/tmp/two words.txt")}));

    QGuiApplication::clipboard()->setText("just text");
    EXPECT_TRUE(copiedFiles().empty());
}

TEST_F(WheelDesktopTest, ARunningAppsWindowComesUnderThePointer) {
    ASSERT_FALSE(m_running->openEntry(m_entry).running);
    ASSERT_TRUE(waitUntil([&] { return recorded().contains("ready"); }, kWaitMs));
    qint64 pid = 0;
    ASSERT_TRUE(waitUntil([&] { return (pid = probePid()) != 0; }));
    ASSERT_TRUE(waitUntil([&] { return m_running->frontWindow(pid).has_value(); }));
    const QSizeF size = m_running->frontWindow(pid)->frame.size();

    m_hands.moveTo(900, 500);
    WheelStore::open(WheelSection{QUuid::createUuid(), {WheelApp{m_entry, QString("pellora-probe")}}});
    const QPointF centre(900, 500);
    EXPECT_TRUE(waitUntil([&] {
        const auto w = m_running->frontWindow(pid);
        return w && (w->frame.center() - centre).manhattanLength() <= 2;
    })) << "the window is at " << m_running->frontWindow(pid)->frame.x() << "," << m_running->frontWindow(pid)->frame.y();
    EXPECT_EQ(m_running->frontWindow(pid)->frame.size(), size);
    EXPECT_EQ(recorded().count("ready"), 1);  // brought, not started again
}

// A window manager's binding on Alt+`, as KWin has by default: a client of its own that holds
// the combination with a passive grab on the root window, and notes the presses it gets.
class DesktopShortcut {
public:
    explicit DesktopShortcut(unsigned int keycode) : m_d(XOpenDisplay(nullptr)), m_code(keycode) {
        XGrabKey(m_d, int(m_code), Mod1Mask, DefaultRootWindow(m_d), False, GrabModeAsync, GrabModeAsync);
        XSync(m_d, False);
    }
    ~DesktopShortcut() {
        XUngrabKey(m_d, int(m_code), Mod1Mask, DefaultRootWindow(m_d));
        XCloseDisplay(m_d);
    }
    int presses() {
        while (XPending(m_d)) {
            XEvent e;
            XNextEvent(m_d, &e);
            if (e.type == KeyPress) ++m_presses;
        }
        return m_presses;
    }

private:
    Display* m_d;
    unsigned int m_code;
    int m_presses = 0;
};

TEST_F(WheelDesktopTest, WhereTheDesktopHoldsAltGraveItStillTurnsThePageAndShareMailsTheFiles) {
    // Two files copied in a file manager; a mail composer of the test's own, run by xdg-email.
    ASSERT_FALSE(m_running->openEntry(m_entry).running);
    ASSERT_TRUE(waitUntil([&] { return m_files->isFileManagerFrontmost(); }, kWaitMs));
    QStringList paths;
    for (const char* name : {"a.png", "b c.png"}) {
        paths << m_home.filePath(name);
        QImage picture(8, 8, QImage::Format_RGB32);
        picture.fill(Qt::red);
        ASSERT_TRUE(picture.save(paths.back()));
    }
    auto* copied = new QMimeData;
    copied->setUrls({QUrl::fromLocalFile(paths[0]), QUrl::fromLocalFile(paths[1])});
    QGuiApplication::clipboard()->setMimeData(copied);
    const QString composer = m_home.filePath("composer"), mail = m_home.filePath("mail.txt");
    QFile script(composer);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // Written whole: xdg-email may still be running when the test looks.
    script.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + mail.toUtf8() + ".part' && mv '" + mail.toUtf8() + ".part' '" +
                 mail.toUtf8() + "'\n");
    script.close();
    QFile::setPermissions(composer, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ScopedEnv mailer("MAILER", composer.toUtf8());
    auto s = platform::services();
    s.fileSharing = std::make_shared<DesktopFileSharing>();
    platform::install(s);
    smart_wheel::install(smart_wheel::systemServices());
    ASSERT_TRUE(learnFormats());
    Settings::shared().d().set("smartWheelEnabled", true);
    DesktopShortcut desktop(m_hands.keyAt("TLDE"));

    startTrigger();
    smart_wheel::lookForShareWays();  // as the program does once its start is over
    smart_wheel::waitForShareWays();
    holdAltUntilOpen();
    ASSERT_EQ(m_trigger->model().page(), 0);
    ASSERT_EQ(m_trigger->model().pages().back().title, "Actions");
    const int actions = int(m_trigger->model().pages().size()) - 1;
    for (int turn = 1; turn <= actions; ++turn) {
        m_hands.code(m_hands.keyAt("TLDE"), true);
        EXPECT_TRUE(waitUntil([&] { return m_trigger->model().page() == turn; }, kWaitMs)) << "no page " << turn;
        waitMs(120);
        m_hands.code(m_hands.keyAt("TLDE"), false);
        waitMs(50);
    }
    EXPECT_TRUE(wheelShown());
    EXPECT_EQ(m_trigger->phase(), WheelTrigger::Phase::open);
    EXPECT_EQ(desktop.presses(), actions);  // the desktop's shortcut ran too: said once
    EXPECT_EQ(Toast::shared().model().text(), "Alt+` also reached the desktop, which has a shortcut of its own on it.");

    // The Share slice, pointed at as a hand would, clockwise from straight up.
    const auto ring = m_trigger->model().slotList();
    const auto share = std::find_if(ring.begin(), ring.end(), [](const WheelSlot& x) { return x.title == "Share"; });
    ASSERT_NE(share, ring.end());
    const double angle = 2 * M_PI * double(share - ring.begin()) / double(ring.size());
    const QPoint centre = m_trigger->panel()->geometry().center();
    m_hands.moveTo(centre.x() + int(std::lround(80 * std::sin(angle))), centre.y() - int(std::lround(80 * std::cos(angle))));
    ASSERT_TRUE(waitUntil([&] { return m_trigger->model().selected() == int(share - ring.begin()); }));
    m_hands.key(XK_Alt_L, false);

    // A small menu of the desktop's ways at the pointer: Email is clicked.
    QMenu* menu = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) != nullptr; }));
    ASSERT_FALSE(menu->actions().isEmpty());
    EXPECT_EQ(menu->actions().front()->text(), "Email");
    const QPoint item = menu->mapToGlobal(menu->actionGeometry(menu->actions().front()).center());
    m_hands.moveTo(item.x(), item.y());
    waitMs(100);
    m_hands.click();
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(mail); }, kWaitMs)) << "no composer opened";
    QFile written(mail);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QUrl mailto(QString::fromUtf8(written.readAll()).trimmed());
    EXPECT_EQ(QUrlQuery(mailto).allQueryItemValues("attach", QUrl::FullyDecoded), paths);
    EXPECT_TRUE(waitUntil([] { return QApplication::activePopupWidget() == nullptr; }));
}

TEST_F(WheelDesktopTest, TheLaunchersAltSpaceTypesASpaceOnAListAndNeverOpensTheLauncher) {
    X11GlobalHotKey launcherKey;
    int launcher = 0;
    launcherKey.setHandler([&] { ++launcher; });
    ASSERT_TRUE(launcherKey.registerKey(49, 0x800));  // Alt+Space
    startTrigger();
    m_trigger->lendHotKey = [&]() -> std::optional<std::uint16_t> {
        launcherKey.unregisterKey();
        return 49;
    };
    m_trigger->takeBackHotKey = [&] { launcherKey.registerKey(49, 0x800); };
    FrontWindow front(60);
    ASSERT_TRUE(front.focus());

    holdAltUntilOpen();
    WheelSlot target;
    target.title = "To PNG";
    m_trigger->model().setPages({WheelPage{"Convert", {target}, true}});
    m_trigger->model().setShown(true);
    m_hands.moveTo(900, 400);  // out of the dead zone, beside the list: the user turned to the wheel
    waitMs(100);
    for (const KeySym key : {XK_p, XK_space, XK_x}) hold(key, 120);
    EXPECT_TRUE(waitUntil([&] { return m_trigger->model().query() == "p x"; }, kWaitMs))
        << "typed " << m_trigger->model().query().toStdString();
    EXPECT_TRUE(wheelShown());
    m_hands.key(XK_Alt_L, false);
    EXPECT_TRUE(waitUntil([&] { return m_trigger->phase() == WheelTrigger::Phase::idle; }));
    waitMs(100);
    EXPECT_EQ(launcher, 0);
    EXPECT_TRUE(front.plainKeys().empty());

    // Given back once the wheel has gone.
    m_hands.key(XK_Alt_L, true);
    hold(XK_space, 120);
    m_hands.key(XK_Alt_L, false);
    EXPECT_TRUE(waitUntil([&] { return launcher == 1; }, kWaitMs));
}

// The menus open on the display (GTK marks a menu bar's menu as a pop-up menu).
int openMenus(Display* d) {
    const Atom type = XInternAtom(d, "_NET_WM_WINDOW_TYPE", False);
    const Atom menuTypes[] = {XInternAtom(d, "_NET_WM_WINDOW_TYPE_POPUP_MENU", False),
                              XInternAtom(d, "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU", False)};
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    int menus = 0;
    if (!XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) return 0;
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
        Atom actual = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, children[i], type, 0, 8, False, XA_ATOM, &actual, &format, &n, &after, &data) == Success &&
            data) {
            const auto* atoms = reinterpret_cast<const Atom*>(data);
            if (std::find_first_of(atoms, atoms + n, std::begin(menuTypes), std::end(menuTypes)) != atoms + n) ++menus;
        }
        if (data) XFree(data);
    }
    if (children) XFree(children);
    return menus;
}

// The windows the window manager lists for a process.
int windowsOf(Display* d, qint64 pid) {
    const auto property = [d](Window w, const char* name, Atom type, unsigned long length) {
        std::vector<unsigned long> out;
        Atom actual = 0;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, long(length), False, type, &actual, &format, &n,
                               &after, &data) == Success &&
            data)
            out.assign(reinterpret_cast<unsigned long*>(data), reinterpret_cast<unsigned long*>(data) + n);
        if (data) XFree(data);
        return out;
    };
    int count = 0;
    for (const unsigned long w : property(DefaultRootWindow(d), "_NET_CLIENT_LIST", XA_WINDOW, 1024)) {
        const auto owner = property(Window(w), "_NET_WM_PID", XA_CARDINAL, 1);
        if (!owner.empty() && qint64(owner.front()) == pid) ++count;
    }
    return count;
}

TEST_F(WheelDesktopTest, ASlowAltFInThunarOpensItsFileMenuAndConvertsNothing) {
    // Three text files copied in a real Thunar, the smart wheel on with the system's converters.
    QDir folder(m_home.filePath("copied"));
    ASSERT_TRUE(folder.mkpath("."));
    for (const char* name : {"notes.md", "one.txt", "two.txt"}) {
        QFile f(folder.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("# Notes\n\nSome text.\n");
    }
    smart_wheel::install(smart_wheel::systemServices());
    ASSERT_TRUE(learnFormats());
    Settings::shared().d().set("smartWheelEnabled", true);
    WheelStore::shared().setSections({});
    QProcess thunar;
    thunar.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    thunar.start("thunar", {folder.path()});
    ASSERT_TRUE(thunar.waitForStarted()) << "thunar isn't installed";
    const auto cleanup = qScopeGuard([&] {
        thunar.terminate();
        if (!thunar.waitForFinished(5000)) thunar.kill();
        thunar.waitForFinished(5000);
    });
    ASSERT_TRUE(waitUntil([&] {
        const auto front = m_running->frontmost();
        return front && front->pid == thunar.processId() && m_files->isFileManagerFrontmost();
    }, 20000)) << "Thunar's window never came to the front";
    ASSERT_TRUE(waitUntil([&] {
        for (const KeySym key : {XK_a, XK_c}) {  // Ctrl+A, Ctrl+C
            m_hands.key(XK_Control_L, true);
            hold(key, 100);
            m_hands.key(XK_Control_L, false);
        }
        waitMs(200);
        return copiedFiles().size() == 3;
    }, 20000)) << "the files weren't copied";

    startTrigger();
    for (const int after : {30, 400}) {  // F while Alt is held alone, and once the wheel shows
        SCOPED_TRACE(after);
        m_hands.moveTo(600, 400);
        m_hands.key(XK_Alt_L, true);
        waitMs(after);
        if (after > 100) {
            ASSERT_TRUE(waitUntil([&] { return wheelShown(); }, kWaitMs));
            ASSERT_TRUE(m_trigger->model().isList()) << "the Convert page isn't a list";
        }
        hold(XK_f, 100);
        m_hands.key(XK_Alt_L, false);
        EXPECT_TRUE(waitUntil([&] { return openMenus(m_hands.display()) == 1; }, kWaitMs)) << "no File menu";
        EXPECT_TRUE(waitUntil([&] { return m_trigger->phase() == WheelTrigger::Phase::idle; }));
        EXPECT_FALSE(wheelShown());
        hold(XK_Escape, 100);
        EXPECT_TRUE(waitUntil([&] { return openMenus(m_hands.display()) == 0; }, kWaitMs));
    }
    waitMs(500);
    EXPECT_EQ(folder.entryList(QDir::Files), (QStringList{"notes.md", "one.txt", "two.txt"}));
    EXPECT_FALSE(Toast::shared().model().text().startsWith("Converting"));
    EXPECT_EQ(windowsOf(m_hands.display(), thunar.processId()), 1);  // none opened to show new files
}

TEST(ClipboardFileListTest, KeepsTheLocalFilesOfEitherForm) {
    struct Case {
        QByteArray data;
        std::vector<QUrl> files;
    };
    const Case cases[] = {
        {"file:///tmp/a.png\r\nfile:///tmp/b%20c.png\r\n", {QUrl::fromLocalFile("/tmp/a.png"), QUrl::fromLocalFile("/tmp/b c.png")}},
        {"# comment\nhttps://example.org/x.png\nfile:///tmp/a.png", {QUrl::fromLocalFile("/tmp/a.png")}},
        {"cut\nfile:///home/u/Doc.odt", {QUrl::fromLocalFile("/home/u/Doc.odt")}},
        {"", {}},
        {"not a url at all", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(XdgFileSelection::parseFileList(c.data), c.files) << c.data.toStdString();
}

}  // namespace
}  // namespace pellora::testing
