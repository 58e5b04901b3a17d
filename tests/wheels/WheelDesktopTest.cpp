// The wheel on the test session's real X server and window manager: keys and the pointer are
// driven through XTEST, the session's input is read through XInput 2 and XQueryPointer, the
// keyboard is grabbed while the wheel is open, and a probe program is opened through its desktop
// entry and has its window moved.
#include "core/Settings.h"
#include "platform/linux/EwmhRunningApps.h"
#include "platform/linux/X11KeyCapture.h"
#include "platform/linux/X11Pointer.h"
#include "platform/linux/X11SessionInput.h"
#include "platform/linux/XdgFileSelection.h"
#include "support/ScopedEnv.h"
#include "support/TestPlatform.h"
#include "wheels/WheelPanel.h"
#include "wheels/WheelStore.h"
#include "wheels/WheelTrigger.h"

#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QMimeData>
#include <QTemporaryDir>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <csignal>
#include <thread>

namespace pellora::testing {
namespace {

using namespace platform::linux_backend;

const QString kProbeName = QStringLiteral("Pellora Probe");

// Keys and the pointer of the test display, as a user's hands would move them.
class Hands {
public:
    Hands() : m_d(XOpenDisplay(nullptr)) {}
    ~Hands() {
        if (m_d) XCloseDisplay(m_d);
    }
    Display* display() const { return m_d; }
    void key(KeySym sym, bool down) {
        if (!m_d) return;
        XTestFakeKeyEvent(m_d, XKeysymToKeycode(m_d, sym), down, 0);
        XSync(m_d, False);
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

class WheelDesktopTest : public PlatformTest {
protected:
    void SetUp() override {
        if (qEnvironmentVariableIsEmpty("DISPLAY")) GTEST_SKIP() << "needs the test session's X display";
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
    bool wheelShown() const { return m_trigger->panel() && m_trigger->panel()->isVisible(); }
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
};

TEST_F(WheelDesktopTest, HoldingAltOpensTheWheelAndReleasingOpensTheProbe) {
    WheelStore::shared().setSections({WheelSection{QUuid::createUuid(), {WheelApp{m_entry, QString("pellora-probe")}}}});
    startTrigger();
    EXPECT_FALSE(m_trigger->polling());
    m_hands.moveTo(600, 400);

    QElapsedTimer held;
    m_hands.key(XK_Alt_L, true);
    held.start();
    ASSERT_TRUE(waitUntil([&] { return wheelShown(); }, 3000));
    EXPECT_GE(held.elapsed(), 170);  // not before the hold time
    EXPECT_EQ(m_trigger->panel()->geometry(), QRect(456, 256, 288, 288));  // centred on the pointer
    EXPECT_TRUE(m_trigger->keyCaptured());
    EXPECT_FALSE(m_hands.canGrabKeyboard());

    m_hands.moveTo(600, 330);  // straight up: the one slice
    ASSERT_TRUE(waitUntil([&] { return m_trigger->model().selected() == 0; }));
    m_hands.key(XK_Alt_L, false);
    ASSERT_TRUE(waitUntil([&] { return !wheelShown(); }));
    EXPECT_TRUE(waitUntil([&] { return recorded().contains("ready"); }, 10000)) << "the probe didn't start";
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

TEST_F(WheelDesktopTest, ALetterOnTheRingClosesItAndReachesTheWindowInFront) {
    // A window of the test's own with the keyboard focus stands for the app in front.
    Display* d = m_hands.display();
    const Window w = XCreateSimpleWindow(d, DefaultRootWindow(d), 50, 50, 200, 100, 0, 0, 0);
    XSelectInput(d, w, KeyPressMask | FocusChangeMask);
    XMapRaised(d, w);
    XSync(d, False);
    ASSERT_TRUE(waitUntil([&] {
        XSetInputFocus(d, w, RevertToParent, CurrentTime);
        XSync(d, False);
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(d, &focus, &revert);
        return focus == w;
    }));
    startTrigger();
    m_hands.moveTo(600, 400);
    m_hands.key(XK_Alt_L, true);
    ASSERT_TRUE(waitUntil([&] { return wheelShown(); }, 3000));
    m_hands.tap(XK_q);
    ASSERT_TRUE(waitUntil([&] { return !wheelShown(); }));
    EXPECT_EQ(m_trigger->phase(), WheelTrigger::Phase::cancelled);

    // The q arrives once the keyboard is free, with Alt held.
    bool seen = false;
    waitUntil([&] {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == KeyPress && XLookupKeysym(&e.xkey, 0) == XK_q) seen = (e.xkey.state & Mod1Mask) != 0;
        }
        return seen;
    });
    EXPECT_TRUE(seen);
    XDestroyWindow(d, w);
    XSync(d, False);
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
    ASSERT_TRUE(waitUntil([&] { return recorded().contains("ready"); }, 10000));
    ASSERT_TRUE(waitUntil([&] { return m_files->isFileManagerFrontmost(); }));

    const auto readOffTheMainThread = [&] {
        std::vector<QUrl> files;
        bool done = false;
        std::thread reader([&] {
            files = m_files->files();
            done = true;
        });
        waitUntil([&] { return done; });  // the clipboard's owner (this process) answers meanwhile
        reader.join();
        return files;
    };
    const QList<QUrl> urls{QUrl::fromLocalFile("/tmp/a b.png"), QUrl::fromLocalFile("/tmp/ü.pdf")};
    auto* copied = new QMimeData;
    copied->setUrls(urls);
    QGuiApplication::clipboard()->setMimeData(copied);
    EXPECT_EQ(readOffTheMainThread(), std::vector<QUrl>(urls.begin(), urls.end()));

    auto* gnome = new QMimeData;
    gnome->setData("x-special/gnome-copied-files", "copy\nfile:///tmp/one.txt\nfile:///tmp/two%20words.txt");
    QGuiApplication::clipboard()->setMimeData(gnome);
    EXPECT_EQ(readOffTheMainThread(),
              (std::vector<QUrl>{QUrl::fromLocalFile("/tmp/one.txt"), QUrl::fromLocalFile("/tmp/two words.txt")}));

    QGuiApplication::clipboard()->setText("just text");
    EXPECT_TRUE(readOffTheMainThread().empty());
}

TEST_F(WheelDesktopTest, ARunningAppsWindowComesUnderThePointer) {
    ASSERT_FALSE(m_running->openEntry(m_entry).running);
    ASSERT_TRUE(waitUntil([&] { return recorded().contains("ready"); }, 10000));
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
