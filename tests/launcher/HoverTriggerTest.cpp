// The hover trigger's zone, dwell, grace, held-button, popup and re-arm rules with a fake pointer
// on a manual clock, what it does while nothing happens, and the same rules with the real pointer
// of the X display moved by XTest.
#include "app/HoverTrigger.h"
#include "dashboard/DashboardButton.h"
#include "dashboard/NowPlaying.h"
#include "launcher/LauncherView.h"
#include "platform/linux/X11Pointer.h"
#include "IslandFixture.h"
#include "support/SkipOrFail.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMenu>
#include <QToolTip>
#include <QWindow>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

namespace pellora {
namespace {

// The main screen's zone: 230 wide (190 + 40) centred at x 720, its top edge row (and 2 above).
const QPoint kAtEdge(720, 0);
const QPoint kAway(720, 600);

class HoverTriggerTest : public testing::IslandTest {
protected:
    void SetUp() override {
        IslandTest::SetUp();
        m_pointer->location = kAway;
        makeTrigger();
    }
    void TearDown() override {
        panel.reset();
        IslandTest::TearDown();
    }
    // A panel and its trigger, started over the installed pointer.
    void makeTrigger() {
        panel.reset();
        panel = std::make_unique<LauncherPanel>();
        trigger = new HoverTrigger(*panel);
        trigger->start();
    }
    // The pointer moves to `p` and rests there for `s` seconds.
    void rest(QPoint p, double s) {
        m_pointer->move(p);
        advance(s);
    }
    bool open() { return panel->isVisible() && panel->model().expanded(); }
    void openByHover() {
        rest(kAtEdge, 0.12);
        clock().runDue();
        ASSERT_TRUE(open());
        ASSERT_TRUE(panel->model().openedByHover);
    }

    std::unique_ptr<LauncherPanel> panel;
    HoverTrigger* trigger = nullptr;
};

TEST_F(HoverTriggerTest, TheZoneIsTheTopEdgeRowWithoutANotchAndTheNotchBandBelowOne) {
    ScreenInfo plain = mainScreen();
    ScreenInfo underPanel = mainScreen();
    underPanel.visibleFrame = underPanel.frame.adjusted(0, 32, 0, 0);
    ScreenInfo notched = mainScreen();
    notched.topInset = 32;
    notched.leftArea = QRectF(0, 0, 625, 32);
    notched.rightArea = QRectF(815, 0, 625, 32);
    struct Case {
        const char* name;
        ScreenInfo screen;
        QPoint point;
        bool inZone;
    };
    const Case cases[] = {
        {"edge row", plain, {720, 0}, true},
        {"pushed above the edge", plain, {720, -2}, true},
        {"beyond the grown frame", plain, {720, -3}, false},
        {"one row down, where a maximized window's tabs start", plain, {720, 1}, false},
        {"in a tab strip", plain, {720, 16}, false},
        {"left end of the zone", plain, {605, 0}, true},
        {"left of the zone", plain, {604, 0}, false},
        {"right end of the zone", plain, {835, 0}, true},
        {"right of the zone", plain, {836, 0}, false},
        {"edge row over a top panel", underPanel, {720, 0}, true},
        {"over a top panel", underPanel, {720, 16}, false},
        {"at a top panel's lower edge", underPanel, {720, 32}, false},
        {"in a notch", notched, {720, 16}, true},
        {"at a notch's lower edge", notched, {720, 32}, true},
        {"below a notch", notched, {720, 33}, false},
    };
    for (const auto& c : cases) {
        setScreens({c.screen});
        const auto zone = HoverTrigger::hotZone(QPointF(c.point), 0);
        EXPECT_EQ(zone && zone->contains(QPointF(c.point)), c.inZone) << c.name;
    }
    // The peek's wing widens it to the left only.
    setScreens({plain});
    EXPECT_EQ(*HoverTrigger::hotZone(QPointF(100, 0), 38), QRectF(720 - 115 - 38, -2, 230 + 38, 2));
}

TEST_F(HoverTriggerTest, DwellOpensTheDashboardByHoverAndDoesNotReopenUntilThePointerLeaves) {
    rest(kAtEdge, 0.11);
    rest(kAway, 0.05);
    EXPECT_FALSE(panel->isVisible());  // 0.11 s was not enough
    rest(kAtEdge, 0.11);
    EXPECT_FALSE(panel->isVisible());  // the dwell started anew
    advance(0.01);  // 0.12 s after the pointer came, without another move
    EXPECT_TRUE(panel->isVisible());
    clock().runDue();
    EXPECT_TRUE(open());
    EXPECT_EQ(panel->model().mode(), NotchMode::dashboard);
    EXPECT_TRUE(panel->model().openedByHover);
    EXPECT_FALSE(panel->isActiveWindow());

    // Closed while the pointer is still at the edge, moving along it: it stays closed.
    panel->dismiss();
    rest(kAtEdge + QPoint(10, 0), 1.0);
    EXPECT_FALSE(panel->isVisible());
    // Leaving and coming back re-arms it.
    rest(kAway, 0.05);
    rest(kAtEdge, 0.12);
    EXPECT_TRUE(panel->isVisible());
}

TEST_F(HoverTriggerTest, AHoverOpenedDashboardClosesAfterTheGraceUnlessAButtonIsHeld) {
    ASSERT_NO_FATAL_FAILURE(openByHover());
    const QRectF island = panel->islandRect();
    // Inside the 12-point margin below the island: stays open.
    rest(QPoint(720, int(island.bottom()) + 10), 2.0);
    EXPECT_TRUE(open());
    // Away for less than the grace, then back: stays open.
    rest(kAway, 0.29);
    rest(QPoint(720, 100), 0.5);
    EXPECT_TRUE(open());
    // A held button keeps it open however long.
    m_pointer->buttonHeld = true;
    rest(kAway, 3.0);
    EXPECT_TRUE(open());
    // The grace runs from the button's release, without a move.
    m_pointer->setButton(false);
    advance(0.29);
    EXPECT_TRUE(open());
    advance(0.01);
    EXPECT_FALSE(panel->model().expanded());
    advance(0.35);
    EXPECT_FALSE(panel->isVisible());
}

// Under a 32 px top panel the zone is the screen's edge row over it, not the panel's height; the
// island opens below the panel, and the pointer crossing the panel on its way down keeps it open.
TEST_F(HoverTriggerTest, UnderATopPanelTheZoneIsTheEdgeRowAndTheIslandHangsBelowThePanel) {
    ScreenInfo screen = mainScreen();
    screen.visibleFrame = screen.frame.adjusted(0, 32, 0, 0);
    setScreens({screen});
    rest(QPoint(720, 16), 1.0);  // over the top panel, as when reaching for something on it
    EXPECT_FALSE(panel->isVisible());
    ASSERT_NO_FATAL_FAILURE(openByHover());
    EXPECT_EQ(panel->geometry().top(), 32);
    EXPECT_DOUBLE_EQ(panel->islandRect().top(), 32);
    rest(QPoint(720, 16), 1.0);  // between the edge and the island
    EXPECT_TRUE(open());
    rest(kAway, 0.3);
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
    ASSERT_NO_FATAL_FAILURE(openByHover());
    rest(kAway, 0.1);
    panel->present(NotchMode::launcher, false);
    rest(kAway, 2.0);
    EXPECT_TRUE(open());
    EXPECT_EQ(panel->model().mode(), NotchMode::launcher);
}

TEST_F(HoverTriggerTest, SettingOffOpensNothingButAHoverOpenedDashboardStillCloses) {
    ASSERT_NO_FATAL_FAILURE(openByHover());
    Settings::shared().d().set("hoverToOpen", false);
    rest(kAway, 0.3);
    EXPECT_FALSE(panel->model().expanded());
    advance(0.4);
    rest(kAtEdge, 1.0);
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
    rest(onRecord, 0.12);
    clock().runDue();
    EXPECT_TRUE(open());
}

// Nothing is polled and no timer of the trigger waits while the pointer is away, nor while it
// rests in an open island: it looks only when the pointer moves or a wait of its own ends.
TEST_F(HoverTriggerTest, NothingRunsWhileNothingHappens) {
    EXPECT_FALSE(trigger->polls());
    const int reads = m_pointer->reads;
    advance(60);
    EXPECT_EQ(clock().pending(trigger), 0u);
    EXPECT_EQ(m_pointer->reads, reads);

    ASSERT_NO_FATAL_FAILURE(openByHover());
    rest(QPoint(720, 30), 0.5);  // in the island, still
    EXPECT_EQ(clock().pending(trigger), 0u);
    const int openReads = m_pointer->reads;
    advance(60);
    EXPECT_EQ(m_pointer->reads, openReads);
    EXPECT_TRUE(open());

    rest(kAway, 1.0);
    EXPECT_FALSE(panel->isVisible());
    EXPECT_EQ(clock().pending(trigger), 0u);
}

TEST_F(HoverTriggerTest, ASessionWithoutMotionReportsIsPolledAndOneWithoutAPointerIsNot) {
    panel.reset();
    m_pointer->reportsMotion = false;
    makeTrigger();
    EXPECT_TRUE(trigger->polls());
    m_pointer->location = kAtEdge;  // moved without a report
    advance(0.2);
    clock().runDue();
    EXPECT_TRUE(open());

    panel.reset();
    m_pointer->available = false;
    makeTrigger();
    EXPECT_FALSE(trigger->polls());
    advance(1);
    EXPECT_EQ(clock().pending(trigger), 0u);
}

// A menu opened from the island (the status menu where no tray shows it, a field's context menu)
// reaches far below it: while it is open the island stays, and the grace starts when it closes.
TEST_F(HoverTriggerTest, AnOpenMenuCountsAsPartOfTheIsland) {
    ASSERT_NO_FATAL_FAILURE(openByHover());
    QMenu menu;
    menu.addAction("Preferences…");
    menu.addAction("Quit");
    menu.popup(QPoint(720, 400));
    ASSERT_EQ(QApplication::activePopupWidget(), &menu);
    rest(QPoint(740, 410), 2.0);
    EXPECT_TRUE(open());
    rest(kAway, 2.0);  // off the menu too, as when moving to the next item
    EXPECT_TRUE(open());

    menu.hide();  // chosen or dismissed, the pointer resting where it was
    advance(0.29);
    EXPECT_TRUE(open());
    advance(0.01);
    EXPECT_FALSE(panel->model().expanded());

    // While a menu is open, resting at the edge opens nothing either.
    advance(0.4);
    menu.popup(QPoint(720, 400));
    rest(kAway, 0.1);
    rest(kAtEdge, 1.0);
    EXPECT_FALSE(panel->isVisible());
    menu.hide();
    rest(kAway, 0.1);
    rest(kAtEdge, 0.12);
    EXPECT_TRUE(panel->isVisible());
}

// The real pointer of the X display, moved with XTest; its motion reaches the trigger as the
// X server reports it.
class HoverTriggerOnX11 : public HoverTriggerTest {
protected:
    void SetUp() override {
        if (QGuiApplication::platformName() != "xcb") SKIP_OR_FAIL_UNDER_CI() << "needs an X display";
        m_display = XOpenDisplay(nullptr);
        if (!m_display) SKIP_OR_FAIL_UNDER_CI() << "needs an X display";
        int ev, err, major, minor;
        if (!XTestQueryExtension(m_display, &ev, &err, &major, &minor)) SKIP_OR_FAIL_UNDER_CI() << "needs XTest";
        IslandTest::SetUp();
        auto services = platform::services();
        services.pointer = std::make_shared<platform::linux_backend::X11Pointer>();
        platform::install(services);
        // The real screens, as the X server has them.
        LauncherPanel::setScreenSource(nullptr);
        makeTrigger();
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
    EXPECT_FALSE(trigger->polls());
    const QRectF screen = LauncherPanel::screens().front().frame;
    const QPoint top(int(screen.center().x()), int(screen.top()));
    const QPoint away(int(screen.center().x()), int(screen.top() + screen.height() * 0.8));
    move(away);
    move(top);
    ASSERT_TRUE(testing::waitUntil([&] { return trigger->dwelling(); }));
    advance(0.12);
    clock().runDue();
    ASSERT_TRUE(open());
    EXPECT_TRUE(panel->model().openedByHover);

    move(away);
    ASSERT_TRUE(testing::waitUntil([&] { return trigger->leaving(); }));
    button(true);
    ASSERT_TRUE(testing::waitUntil([&] { return !trigger->leaving(); }));
    advance(1.0);
    EXPECT_TRUE(open());
    button(false);
    ASSERT_TRUE(testing::waitUntil([&] { return trigger->leaving(); }));
    advance(0.3);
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

// A hover-opened island doesn't have the keyboard, and its buttons still explain themselves.
TEST_F(HoverTriggerOnX11, TooltipsShowOnHoverWithoutAClick) {
    move(QPoint(5, 600));
    panel->present(NotchMode::dashboard, true);
    clock().runDue();
    ASSERT_TRUE(open());
    ASSERT_TRUE(testing::waitUntil([&] { return panel->windowHandle()->isExposed(); }));
    // Grown to its size: the clicks and motion of its whole rectangle reach it.
    auto* view = panel->launcherView();
    ASSERT_TRUE(testing::waitUntil([&] { return view->displayedFrame() == view->islandFrame(); }));
    DashboardButton* preferences = nullptr;
    for (auto* b : panel->findChildren<DashboardButton*>())
        if (b->accessibleName() == "Preferences" && b->isVisible()) preferences = b;
    ASSERT_NE(preferences, nullptr);
    ASSERT_FALSE(panel->isActiveWindow());
    const QPoint at = preferences->mapToGlobal(preferences->rect().center());
    move(at - QPoint(3, 0));
    move(at);
    EXPECT_TRUE(testing::waitUntil([] { return QToolTip::isVisible() && QToolTip::text() == "Preferences"; }));
    QToolTip::hideText();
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
    // Reset 1.5 s after it went, with the pointer still.
    advance(1.49);
    EXPECT_TRUE(panel->model().expanded());
    advance(0.01);
    EXPECT_FALSE(panel->model().expanded());
    EXPECT_FALSE(panel->isVisible());
}

}  // namespace
}  // namespace pellora
