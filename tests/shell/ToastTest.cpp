// The toast: where it opens, what it shows and when it hides.
#include "support/RenderToPng.h"
#include "ui/LineLimitedLabel.h"
#include "ui/Spinner.h"
#include "ui/SymbolView.h"
#include "ui/Toast.h"
#include "wheels/WheelModel.h"
#include "wheels/WheelPanel.h"
#include "fakes/FakeWindowEffects.h"
#include "ShellFixture.h"

#include <QWindow>

#include <gtest/gtest.h>

namespace pellora {
namespace {

class ToastTest : public testing::ShellTest {
protected:
    static void setScreens(std::vector<ScreenInfo> screens) {
        LauncherPanel::setScreenSource([screens] { return screens; });
    }
    static ScreenInfo screen(QRectF frame, QRectF visible) {
        ScreenInfo s;
        s.frame = frame;
        s.visibleFrame = visible;
        return s;
    }
    Toast& toast() { return Toast::shared(); }
    ToastView& view() { return *static_cast<ToastView*>(toast().panel()); }
};

TEST_F(ToastTest, OpensCentredUnderThePointerAndInsideTheVisibleArea) {
    // A desktop panel takes 30 points at the top and 40 at the bottom of the first screen.
    setScreens({screen({0, 0, 1440, 900}, {0, 30, 1440, 830}), screen({1440, 0, 1920, 1080}, {1440, 0, 1920, 1080})});
    const struct {
        QPoint pointer, origin;
    } cases[] = {
        {{700, 400}, {490, 424}},      // 210 to the left, its top 24 below the pointer
        {{5, 400}, {0, 424}},          // the left edge
        {{1438, 400}, {1020, 424}},    // the right edge of the first screen
        {{1500, 400}, {1440, 424}},    // the second screen's left edge
        {{700, 850}, {490, 800}},      // above the bottom panel
        {{-500, -500}, {-710, -476}},  // on no screen: as computed
    };
    for (const auto& c : cases) EXPECT_EQ(Toast::origin(c.pointer), c.origin) << c.pointer.x() << "," << c.pointer.y();
}

// The toast and the wheel draw on clear windows: a compositor (picom) must not box them in with a
// shadow of its own, asked before they are first shown.
TEST_F(ToastTest, TheToastAndTheWheelAskCompositorsForNoShadow) {
    auto effects = std::make_shared<fakes::FakeWindowEffects>();
    auto services = platform::services();
    services.windowEffects = effects;
    platform::install(services);
    Toast::resetShared();
    toast().show("Saved 2 files", false, false);
    ASSERT_EQ(effects->shadowless.size(), 1u);
    EXPECT_EQ(effects->shadowless[0], toast().panel()->windowHandle());
    // Only the capsule is drawn, so no corner shows black where no compositor draws it clear.
    const QRect frame = toast().panel()->rect();
    EXPECT_TRUE(toast().panel()->mask().contains(frame.center()));
    for (const QPoint corner : {frame.topLeft(), frame.topRight(), frame.bottomLeft(), frame.bottomRight()})
        EXPECT_FALSE(toast().panel()->mask().contains(corner));

    WheelModel model;
    WheelPanel wheel(model);
    ASSERT_EQ(effects->shadowless.size(), 2u);
    EXPECT_EQ(effects->shadowless[1], wheel.windowHandle());
}

TEST_F(ToastTest, ShowsTheRightSymbolAndHidesAfterItsTime) {
    pointer->location = QPoint(700, 400);
    toast().show("Converted 3 files", false, false);
    ASSERT_TRUE(toast().isShown());
    EXPECT_EQ(toast().panel()->geometry(), QRect(490, 424, 420, 60));
    EXPECT_TRUE(toast().panel()->testAttribute(Qt::WA_TransparentForMouseEvents) ||
                toast().panel()->windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_EQ(view().label()->text(), "Converted 3 files");
    EXPECT_EQ(view().symbol()->symbol(), "checkmark.circle.fill");
    EXPECT_FALSE(view().spinner()->isVisibleTo(&view()));
    testing::renderToPng(view(), "toast-done");
    advance(2.4);
    EXPECT_TRUE(toast().isShown());
    advance(0.2);
    EXPECT_FALSE(toast().isShown());

    toast().show("Couldn't convert photo.heic: ffmpeg isn't installed. Install it with sudo apt-get install ffmpeg.",
                 true, false);
    EXPECT_EQ(view().symbol()->symbol(), "exclamationmark.triangle.fill");
    testing::renderToPng(view(), "toast-error");
    advance(4.9);
    EXPECT_TRUE(toast().isShown());
    advance(0.2);
    EXPECT_FALSE(toast().isShown());
}

TEST_F(ToastTest, ANewMessageReplacesTheOldInPlaceAndRestartsTheTimer) {
    pointer->location = QPoint(700, 400);
    toast().show("First", false, false);
    advance(2);
    pointer->location = QPoint(1200, 100);  // the toast does not follow
    toast().show("Second", false, false);
    EXPECT_EQ(toast().panel()->pos(), QPoint(490, 424));
    EXPECT_EQ(view().label()->text(), "Second");
    advance(2);  // 4 s after the first
    EXPECT_TRUE(toast().isShown());
    advance(0.6);
    EXPECT_FALSE(toast().isShown());

    // Hidden, it opens under the pointer again.
    toast().show("Third", false, false);
    EXPECT_EQ(toast().panel()->pos(), QPoint(990, 124));
}

TEST_F(ToastTest, AStickyToastSpinsUntilTheResultReplacesIt) {
    toast().show("Converting\u2026", false, true);
    EXPECT_TRUE(view().spinner()->isVisibleTo(&view()));
    EXPECT_FALSE(view().symbol()->isVisibleTo(&view()));
    testing::renderToPng(view(), "toast-busy");
    advance(60);
    EXPECT_TRUE(toast().isShown());

    toast().show("Couldn't convert.", true, false);
    EXPECT_FALSE(view().spinner()->isVisibleTo(&view()));
    EXPECT_EQ(view().symbol()->symbol(), "exclamationmark.triangle.fill");
    advance(4.9);
    EXPECT_TRUE(toast().isShown());
    advance(0.2);
    EXPECT_FALSE(toast().isShown());
}

}  // namespace
}  // namespace pellora
