// The hover trigger's dwell, grace, held-button and re-arm rules with a fake pointer on a manual
// clock, and the same with the real pointer of the X display moved by XTest.
#include "app/HoverTrigger.h"
#include "dashboard/NowPlaying.h"
#include "platform/linux/X11Pointer.h"
#include "IslandFixture.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QWindow>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

namespace pellora {
namespace {

// The main screen's zone: 230 wide (190 + 40) centred at x 720, from y -2 to the notch's 24.
const QPoint kAtNotch(720, 0);
const QPoint kAway(720, 600);

class HoverTriggerTest : public testing::IslandTest {
protected:
    void SetUp() override {
        IslandTest::SetUp();
        panel = std::make_unique<LauncherPanel>();
        trigger = new HoverTrigger(*panel);
        trigger->start();
        m_pointer->location = kAway;
        advance(0.05);
    }
    void TearDown() override {
        panel.reset();
        IslandTest::TearDown();
    }
    // Polls for `s` seconds with the pointer at `p`.
    void rest(QPoint p, double s) {
        m_pointer->location = p;
        advance(s);
    }
    bool open() { return panel->isVisible() && panel->model().expanded(); }

    std::unique_ptr<LauncherPanel> panel;
    HoverTrigger* trigger = nullptr;
};

TEST_F(HoverTriggerTest, HotZoneOfAScreenWithoutANotch) {
    const auto zone = HoverTrigger::hotZone(QPointF(100, 0), 0);
    ASSERT_TRUE(zone);
    EXPECT_EQ(*zone, QRectF(720 - 115, -2, 230, 26));
    EXPECT_EQ(HoverTrigger::hotZone(QPointF(100, 0), 38)->left(), 720 - 115 - 38);
    EXPECT_EQ(HoverTrigger::hotZone(QPointF(100, 0), 38)->width(), 268);
    EXPECT_TRUE(HoverTrigger::hotZone(QPointF(100, -2), 0));  // 2 points above still counts
    EXPECT_FALSE(HoverTrigger::hotZone(QPointF(100, -3), 0));
}

TEST_F(HoverTriggerTest, DwellOpensTheDashboardByHoverAndDoesNotReopenUntilThePointerLeaves) {
    rest(kAtNotch, 0.1);
    rest(kAway, 0.05);
    EXPECT_FALSE(panel->isVisible());  // 0.1 s was not enough
    rest(kAtNotch, 0.1);
    EXPECT_FALSE(panel->isVisible());  // the dwell started anew
    rest(kAtNotch, 0.1);  // polled every 0.05 s, 0.12 s have passed at the fourth poll
    EXPECT_TRUE(panel->isVisible());
    clock().runDue();
    EXPECT_TRUE(open());
    EXPECT_EQ(panel->model().mode(), NotchMode::dashboard);
    EXPECT_TRUE(panel->model().openedByHover);
    EXPECT_FALSE(panel->isActiveWindow());

    // Closed while the pointer is still at the notch: it stays closed.
    panel->dismiss();
    rest(kAtNotch, 1.0);
    EXPECT_FALSE(panel->isVisible());
    // Leaving and coming back re-arms it.
    rest(kAway, 0.05);
    rest(kAtNotch, 0.2);
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(HoverTriggerTest, AHoverOpenedDashboardClosesAfterTheGraceUnlessAButtonIsHeld) {
    rest(kAtNotch, 0.2);
    clock().runDue();
    ASSERT_TRUE(open());
    const QRectF island = panel->islandRect();
    // Inside the 12-point margin below the island: stays open.
    rest(QPoint(720, int(island.bottom()) + 10), 2.0);
    EXPECT_TRUE(open());
    // Away for less than the grace, then back: stays open.
    rest(kAway, 0.25);
    rest(QPoint(720, 100), 0.5);
    EXPECT_TRUE(open());
    // A held button keeps it open however long.
    m_pointer->buttonHeld = true;
    rest(kAway, 3.0);
    EXPECT_TRUE(open());
    m_pointer->buttonHeld = false;
    rest(kAway, 0.3);
    EXPECT_TRUE(open());
    rest(kAway, 0.1);
    EXPECT_FALSE(panel->model().expanded());
    advance(0.35);
    EXPECT_FALSE(panel->isVisible());
}

// Under a 32 px top panel the hot zone stays at the screen's top edge, the island opens below the
// panel, and the pointer crossing the panel on its way down keeps it open.
TEST_F(HoverTriggerTest, UnderATopPanelTheZoneStaysAtTheEdgeAndTheIslandBelowThePanel) {
    ScreenInfo screen = mainScreen();
    screen.visibleFrame = screen.frame.adjusted(0, 32, 0, 0);
    setScreens({screen});
    const auto zone = HoverTrigger::hotZone(QPointF(100, 0), 0);
    ASSERT_TRUE(zone);
    EXPECT_EQ(zone->top(), -2);
    rest(kAtNotch, 0.2);
    clock().runDue();
    ASSERT_TRUE(open());
    EXPECT_EQ(panel->geometry().top(), 32);
    EXPECT_DOUBLE_EQ(panel->islandRect().top(), 32);
    rest(QPoint(720, 16), 1.0);  // over the top panel, between its edge and the island
    EXPECT_TRUE(open());
    rest(kAway, 0.5);
    EXPECT_FALSE(panel->model().expanded());
}

TEST_F(HoverTriggerTest, IslandsNotOpenedByHoverAreNeverClosedByLeaving) {
    panel->present(NotchMode::dashboard, false);
    clock().runDue();
    rest(kAway, 2.0);
    EXPECT_TRUE(open());

    // Switching a hover-opened dashboard to the launcher ends the rule too.
    panel->dismiss();
    advance(0.4);
    rest(kAtNotch, 0.2);
    clock().runDue();
    ASSERT_TRUE(panel->model().openedByHover);
    panel->present(NotchMode::launcher, false);
    rest(kAway, 2.0);
    EXPECT_TRUE(open());
    EXPECT_EQ(panel->model().mode(), NotchMode::launcher);
}

TEST_F(HoverTriggerTest, SettingOffOpensNothingButAHoverOpenedDashboardStillCloses) {
    rest(kAtNotch, 0.2);
    clock().runDue();
    ASSERT_TRUE(open());
    Settings::shared().d().set("hoverToOpen", false);
    rest(kAway, 0.5);
    EXPECT_FALSE(panel->model().expanded());
    advance(0.4);
    rest(kAway, 0.1);
    rest(kAtNotch, 1.0);
    EXPECT_FALSE(panel->isVisible());
}

TEST_F(HoverTriggerTest, ThePeekWidensTheZoneToTheLeft) {
    ScreenInfo notched = mainScreen();
    notched.topInset = 32;
    notched.leftArea = QRectF(0, 0, 625, 32);
    notched.rightArea = QRectF(815, 0, 625, 32);
    setScreens({notched});
    NowPlaying::shared().setTrack(testing::song(true));
    panel->updatePeek();
    ASSERT_EQ(panel->peekWing(), 38);
    const QPoint onRecord(720 - 115 - 20, 10);
    rest(onRecord, 0.2);
    clock().runDue();
    EXPECT_TRUE(open());
}

// The real pointer of the X display, moved with XTest.
class HoverTriggerOnX11 : public HoverTriggerTest {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") GTEST_SKIP() << "needs an X display";
        m_display = XOpenDisplay(nullptr);
        if (!m_display) GTEST_SKIP() << "needs an X display";
        int ev, err, major, minor;
        if (!XTestQueryExtension(m_display, &ev, &err, &major, &minor)) GTEST_SKIP() << "needs XTest";
        HoverTriggerTest::SetUp();
        auto services = platform::services();
        services.pointer = std::make_shared<platform::linux_backend::X11Pointer>();
        platform::install(services);
        // The real screens, as the X server has them.
        LauncherPanel::setScreenSource(nullptr);
    }
    void TearDown() override {
        if (m_display) {
            XTestFakeButtonEvent(m_display, 1, False, CurrentTime);
            XSync(m_display, False);
            XCloseDisplay(m_display);
        }
        if (panel) HoverTriggerTest::TearDown();
    }
    void move(QPoint p) {
        XTestFakeMotionEvent(m_display, -1, p.x(), p.y(), CurrentTime);
        XSync(m_display, False);
    }
    void button(bool down) {
        XTestFakeButtonEvent(m_display, 1, down ? True : False, CurrentTime);
        XSync(m_display, False);
    }
    void type(KeySym key) {
        const KeyCode code = XKeysymToKeycode(m_display, key);
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        XSync(m_display, False);
    }
    Display* m_display = nullptr;
};

TEST_F(HoverTriggerOnX11, RealPointerOpensAndLeavingClosesUnlessAButtonIsHeld) {
    const QRectF screen = LauncherPanel::screens().front().frame;
    const QPoint top(int(screen.center().x()), int(screen.top()));
    const QPoint away(int(screen.center().x()), int(screen.top() + screen.height() * 0.8));
    move(away);
    advance(0.1);
    move(top);
    advance(0.2);
    clock().runDue();
    ASSERT_TRUE(open());
    EXPECT_TRUE(panel->model().openedByHover);

    button(true);
    move(away);
    advance(1.0);
    EXPECT_TRUE(open());
    button(false);
    advance(0.4);
    EXPECT_FALSE(panel->model().expanded());
}

// No window manager hands the keyboard to the override-redirect island: opened by hover it leaves
// the keyboard with the user's app, and a click on it must take it.
TEST_F(HoverTriggerOnX11, AClickOnAHoverOpenedIslandGivesItTheKeyboard) {
    QLineEdit other;
    other.setWindowTitle("The user's app");
    other.setGeometry(300, 500, 300, 40);
    other.show();
    other.activateWindow();
    ASSERT_TRUE(testing::waitUntil([&] { return QGuiApplication::focusWindow() == other.windowHandle(); }));

    move(QPoint(5, 600));
    panel->present(NotchMode::dashboard, true);
    clock().runDue();
    ASSERT_TRUE(open());
    ASSERT_TRUE(testing::waitUntil([&] { return panel->windowHandle()->isExposed(); }));
    testing::waitUntil([] { return false; }, 300);
    EXPECT_EQ(QGuiApplication::focusWindow(), other.windowHandle());  // hovering took nothing

    // A click in the island's top band, between the header's buttons.
    const QRectF island = panel->islandRect();
    move(QPoint(int(island.center().x()), int(island.top() + panel->model().notch().height() / 2)));
    button(true);
    button(false);
    ASSERT_TRUE(testing::waitUntil([&] { return QGuiApplication::focusWindow() == panel->windowHandle(); }));

    // Typed keys now reach the dashboard, which starts the launcher with them.
    type(XK_h);
    ASSERT_TRUE(testing::waitUntil([&] { return panel->model().mode() == NotchMode::launcher; }));
    EXPECT_EQ(panel->model().text(), "h");
}

TEST_F(HoverTriggerOnX11, AnIslandOffScreenForLongIsReset) {
    move(QPoint(5, 600));
    panel->present(NotchMode::launcher, false);
    clock().runDue();
    ASSERT_TRUE(open());
    ASSERT_TRUE(testing::waitUntil([&] { return panel->windowHandle()->isExposed(); }));
    // Taken off screen behind the application's back, as a desktop switch would.
    XUnmapWindow(m_display, Window(panel->winId()));
    XSync(m_display, False);
    ASSERT_TRUE(testing::waitUntil([&] { return !panel->windowHandle()->isExposed(); }));
    ASSERT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->isShownOnScreen());
    advance(1.5);
    EXPECT_TRUE(panel->model().expanded());
    advance(0.1);
    EXPECT_FALSE(panel->model().expanded());
    EXPECT_FALSE(panel->isVisible());
}

}  // namespace
}  // namespace pellora
