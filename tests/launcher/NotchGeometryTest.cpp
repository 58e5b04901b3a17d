// The notch's size, the panel frame, the island rectangle, the peek wing and the outline.
#include "launcher/LauncherModel.h"
#include "launcher/NotchGeometry.h"

#include <gtest/gtest.h>

#include <QPainterPath>

#include <ostream>

namespace pellora {
namespace {

ScreenInfo screen(QRectF frame, double menuBar, double inset = 0, bool areas = false) {
    ScreenInfo s;
    s.frame = frame;
    s.visibleFrame = frame.adjusted(0, menuBar, 0, 0);
    s.topInset = inset;
    if (areas) {
        s.leftArea = QRectF(frame.left(), frame.top(), 660, inset);
        s.rightArea = QRectF(frame.right() - 660, frame.top(), 660, inset);
    }
    return s;
}

TEST(NotchMetrics, ScreensWithAndWithoutANotch) {
    const QRectF f(0, 0, 1512, 982);
    // A real notch: the frame less both menu-bar areas, as high as the inset.
    EXPECT_EQ(notch_metrics::notch(screen(f, 37, 32, true)), QSizeF(1512 - 1320, 32));
    // No notch: 190 wide, as high as the top panel, at least the status bar's thickness.
    EXPECT_EQ(notch_metrics::notch(screen(f, 30)), QSizeF(190, 30));
    EXPECT_EQ(notch_metrics::notch(screen(f, 0)), QSizeF(190, notch_metrics::kStatusBarThickness));
    EXPECT_EQ(notch_metrics::notch(screen(f, 10)), QSizeF(190, notch_metrics::kStatusBarThickness));
    // An inset without the menu-bar areas counts as no notch.
    EXPECT_EQ(notch_metrics::notch(screen(f, 30, 32, false)), QSizeF(190, 30));
    // A screen that is not the first still measures from its own top.
    EXPECT_EQ(notch_metrics::notch(screen(QRectF(1512, -200, 1920, 1080), 28)), QSizeF(190, 28));
}

TEST(NotchMetrics, NotchedScreenIsTheFirstWithAnInset) {
    const auto plain = screen(QRectF(0, 0, 1920, 1080), 28);
    const auto notched = screen(QRectF(1920, 0, 1512, 982), 37, 32, true);
    EXPECT_EQ(notch_geometry::notchedScreen({plain, notched}), notched);
    EXPECT_EQ(notch_geometry::notchedScreen({notched, plain}), notched);
    EXPECT_EQ(notch_geometry::notchedScreen({plain}), std::nullopt);
    EXPECT_EQ(notch_geometry::notchedScreen({}), std::nullopt);
}

struct FrameCase {
    double scale;
    NotchMode mode;
    QSizeF panel;
    double islandWidth;
};

void PrintTo(const FrameCase& c, std::ostream* os) {
    *os << "scale " << c.scale << ", mode " << notchModeName(c.mode).toStdString();
}

// "launcher_at_0_8": the test list says which mode and scale a case is.
std::string frameCaseName(const ::testing::TestParamInfo<FrameCase>& info) {
    std::string scale = QString::number(info.param.scale, 'f', 1).replace('.', '_').toStdString();
    return notchModeName(info.param.mode).toStdString() + "_at_" + scale;
}

class PanelAndIsland : public ::testing::TestWithParam<FrameCase> {};

TEST_P(PanelAndIsland, FramesHangCentredFromTheTopEdge) {
    const auto c = GetParam();
    const QRectF screenFrame(100, 50, 1440, 900);
    const QSizeF notch(190, 32);
    const QRectF panel = notch_geometry::panelFrame(screenFrame, notch, c.scale);
    EXPECT_DOUBLE_EQ(panel.width(), c.panel.width());
    EXPECT_DOUBLE_EQ(panel.height(), c.panel.height());
    EXPECT_DOUBLE_EQ(panel.top(), screenFrame.top());
    EXPECT_DOUBLE_EQ(panel.center().x(), screenFrame.center().x());

    const double content = 120;
    const QRectF island = notch_geometry::islandRect(panel, c.mode, content, notch, c.scale);
    EXPECT_DOUBLE_EQ(island.width(), c.islandWidth);
    EXPECT_DOUBLE_EQ(island.height(), content * c.scale + 32);
    EXPECT_DOUBLE_EQ(island.top(), panel.top());
    EXPECT_DOUBLE_EQ(island.center().x(), panel.center().x());
}

INSTANTIATE_TEST_SUITE_P(
    Scales, PanelAndIsland,
    ::testing::Values(FrameCase{1.0, NotchMode::launcher, {820, 318}, 668},
                      FrameCase{1.0, NotchMode::dashboard, {820, 318}, 748},
                      FrameCase{1.0, NotchMode::approval, {820, 318}, 628},
                      FrameCase{0.8, NotchMode::launcher, {676, 268}, 540},
                      FrameCase{0.8, NotchMode::dashboard, {676, 268}, 604},
                      FrameCase{0.8, NotchMode::approval, {676, 268}, 508},
                      FrameCase{1.4, NotchMode::launcher, {1108, 418}, 924},
                      FrameCase{1.4, NotchMode::dashboard, {1108, 418}, 1036},
                      FrameCase{1.4, NotchMode::approval, {1108, 418}, 868}),
    frameCaseName);

// A desktop panel reserving the screen's top (its strut shrinks the visible frame there): the
// panel and its island hang from that panel's lower edge. Panels elsewhere and real notches
// change nothing.
TEST(PanelFrame, HangsBelowATopPanelThatReservesTheEdge) {
    struct Case {
        const char* what;
        QRectF visible;
        double topInset;
        double top;
    };
    const QRectF frame(100, 50, 1440, 900);
    for (const Case& c : {Case{"no panel", frame, 0, 50},
                          Case{"a 32 px top panel", frame.adjusted(0, 32, 0, 0), 0, 82},
                          Case{"a bottom panel", frame.adjusted(0, 0, 0, -48), 0, 50},
                          Case{"a left dock and a top panel", frame.adjusted(64, 27, 0, 0), 0, 77},
                          Case{"a notch", frame.adjusted(0, 32, 0, 0), 32, 50}}) {
        SCOPED_TRACE(c.what);
        ScreenInfo screen;
        screen.frame = frame;
        screen.visibleFrame = c.visible;
        screen.topInset = c.topInset;
        const QRectF panel = notch_geometry::panelFrame(screen, {190, 32}, 1.0);
        EXPECT_DOUBLE_EQ(panel.top(), c.top);
        EXPECT_EQ(panel.size(), QSizeF(820, 318));
        EXPECT_DOUBLE_EQ(panel.center().x(), frame.center().x());
        EXPECT_DOUBLE_EQ(notch_geometry::islandRect(panel, NotchMode::launcher, 100, {190, 32}, 1.0).top(), c.top);
    }
}

TEST(PeekWing, OnlyWhileCollapsedAndPeeking) {
    const QSizeF notch(190, 32);
    EXPECT_EQ(notch_geometry::peekWing(notch, true, false), 38);
    EXPECT_EQ(notch_geometry::peekWing(notch, true, true), 0);
    EXPECT_EQ(notch_geometry::peekWing(notch, false, false), 0);
}

struct RadiusCase {
    const char* name;
    QRectF rect;
    NotchShape shape;
    double radius;
};

void PrintTo(const RadiusCase& c, std::ostream* os) {
    *os << c.rect.width() << "x" << c.rect.height() << ", flare " << c.shape.flare << ", corner " << c.shape.corner;
}

class NotchShapeRadius : public ::testing::TestWithParam<RadiusCase> {};

TEST_P(NotchShapeRadius, IsTheSmallestLimitAndNeverNegative) {
    const auto c = GetParam();
    EXPECT_DOUBLE_EQ(c.shape.radius(c.rect), c.radius);
    // The outline stays inside its rectangle whatever the radius (once it is higher than the flare).
    if (c.rect.height() < c.shape.flare) return;
    const QRectF bounds = c.shape.path(c.rect).boundingRect();
    EXPECT_GE(bounds.left(), c.rect.left() - 1e-9);
    EXPECT_LE(bounds.right(), c.rect.right() + 1e-9);
    EXPECT_LE(bounds.bottom(), c.rect.bottom() + 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotchShapeRadius,
    ::testing::Values(RadiusCase{"TheWantedCorner", {0, 0, 668, 200}, {14, 24}, 24},
                      RadiusCase{"Narrower", {0, 0, 60, 200}, {14, 24}, 16},  // half the inner width
                      RadiusCase{"Lower", {0, 0, 668, 30}, {14, 24}, 15},     // half the height
                      RadiusCase{"NarrowerAndLower", {0, 0, 40, 20}, {14, 24}, 6},
                      RadiusCase{"TheCollapsedIsland", {0, 0, 202, 32}, {6, 10}, 10},
                      RadiusCase{"NarrowerThanBothFlares", {0, 0, 20, 100}, {14, 24}, 0},
                      RadiusCase{"NoHeight", {0, 0, 100, 0}, {14, 24}, 0}),
    [](const ::testing::TestParamInfo<RadiusCase>& info) { return std::string(info.param.name); });

TEST(NotchShapePath, TopSpansTheRectangleAndTheBodyIsInset) {
    const QRectF r(10, 0, 668, 200);
    const QPainterPath p = NotchShape{14, 24}.path(r);
    // The top corners flare out to the rectangle's corners; the body's sides are inset by flare.
    EXPECT_EQ(p.elementAt(0).x, 10);
    EXPECT_EQ(p.elementAt(0).y, 0);
    EXPECT_TRUE(p.contains(QPointF(10 + 15, 150)));
    EXPECT_FALSE(p.contains(QPointF(10 + 13, 150)));
    EXPECT_FALSE(p.contains(QPointF(678 - 13, 150)));
    EXPECT_TRUE(p.contains(QPointF(344, 199)));
    // The bottom corner is rounded: its very corner lies outside.
    EXPECT_FALSE(p.contains(QPointF(10 + 14.5, 199.5)));
}

}  // namespace
}  // namespace pellora
