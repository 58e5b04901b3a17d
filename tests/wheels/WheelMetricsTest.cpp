// The ring's and the list's hit tests, the sector outline, where the panel and a moved window
// land: all in the wheel's space (y up), as the trigger uses them.
#include "wheels/WheelMetrics.h"
#include "wheels/WheelPanel.h"
#include "wheels/WindowMover.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace pellora {
namespace {

namespace m = wheel_metrics;

// A pointer `r` points from the centre in the direction `degrees` (clockwise from up).
std::optional<int> sliceAt(double degrees, double r, int count) {
    const double a = degrees * M_PI / 180.0;
    return m::slice(r * std::sin(a), r * std::cos(a), count);
}

TEST(WheelMetricsTest, RingSlices) {
    struct Case {
        double degrees, radius;
        int count;
        std::optional<int> slot;
    };
    const Case cases[] = {
        {0, 50, 4, 0},    {90, 50, 4, 1},    {180, 50, 4, 2},   {270, 50, 4, 3},
        // The border between two slots belongs to the clockwise one.
        {45, 50, 4, 1},   {44.9, 50, 4, 0},  {315, 50, 4, 0},   {314.9, 50, 4, 3},
        // The dead zone.
        {0, 26, 4, std::nullopt}, {0, 26.01, 4, 0}, {0, 0, 4, std::nullopt},
        // One slot takes every direction; none takes nothing.
        {123, 80, 1, 0},  {359, 27, 1, 0},   {0, 80, 0, std::nullopt},
        // Six slots: the seam between the last and the first is at 330 degrees.
        {329.9, 60, 6, 5}, {330, 60, 6, 0},  {29.9, 60, 6, 0},  {30, 60, 6, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.degrees << "° at " << c.radius << " of " << c.count);
        EXPECT_EQ(sliceAt(c.degrees, c.radius, c.count), c.slot);
    }
}

TEST(WheelMetricsTest, ListRows) {
    // Three rows in a panel whose top edge is at y = 1000 (162 high) and whose left edge is at 100.
    const QRectF frame(100, 1000 - m::listHeight(3), 270, m::listHeight(3));
    ASSERT_EQ(m::listHeight(3), 162);
    struct Case {
        double x, y;
        std::optional<int> row;
    };
    const Case cases[] = {
        {200, 938, 0},   {200, 908.5, 0}, {200, 908, 1},   {200, 878, 2},
        {200, 848, std::nullopt},          // below the last row
        {200, 938.5, std::nullopt},        // in the header
        {60, 930, std::nullopt},           // exactly 40 left of the panel
        {60.1, 930, 0},                    // 39.9 left of it
        {409.9, 930, 0}, {410, 930, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(m::row(QPointF(c.x, c.y), frame, 3), c.row);
    }
    EXPECT_EQ(m::listHeight(0), 102);  // the line saying no format matches takes one row
    EXPECT_EQ(m::listAnchor(3), QPointF(135, 126));
}

TEST(WheelMetricsTest, SectorOutlines) {
    const QRectF box(0, 0, 288, 288);
    const QPointF c = box.center();
    // View coordinates: y down, angles clockwise from up.
    const auto at = [&](double degrees, double r) {
        const double a = degrees * M_PI / 180.0;
        return QPointF(c.x() + r * std::sin(a), c.y() - r * std::cos(a));
    };
    QPainterPath whole = WheelSlice{0, 360, 53, 129}.path(box);
    whole.setFillRule(Qt::OddEvenFill);
    EXPECT_TRUE(whole.contains(at(0, 91)));
    EXPECT_TRUE(whole.contains(at(200, 91)));
    EXPECT_FALSE(whole.contains(c));
    EXPECT_FALSE(whole.contains(at(0, 140)));

    // Slot 0 of 4 with its gaps: from −43.8 to 43.8 degrees.
    QPainterPath first = WheelSlice{-45 + m::gap, 45 - m::gap, 53, 129}.path(box);
    EXPECT_TRUE(first.contains(at(0, 91)));
    EXPECT_TRUE(first.contains(at(43, 91)));
    EXPECT_FALSE(first.contains(at(44.5, 91)));
    EXPECT_FALSE(first.contains(at(90, 91)));
    EXPECT_FALSE(first.contains(at(0, 50)));
    EXPECT_EQ(m::gapFor(1), 0);
    EXPECT_EQ(m::span(0), 360);
}

TEST(WheelMetricsTest, PanelIsKeptInsideThePointersScreen) {
    const std::vector<QRectF> screens{QRectF(0, 0, 1440, 900), QRectF(1440, 0, 1920, 1080)};
    const std::optional<QRectF> main = screens.front();
    const QSizeF ring = m::ringSize();
    const QPointF anchor = m::ringAnchor();
    struct Case {
        QPointF origin;
        QRectF frame;
    };
    const Case cases[] = {
        {{720, 450}, {576, 306, 288, 288}},    // centred, unclamped
        {{1430, 450}, {1152, 306, 288, 288}},  // pushed left by the right edge
        {{1450, 500}, {1440, 356, 288, 288}},  // the second screen keeps it, though the first is near
        {{1440, 20}, {1440, 0, 288, 288}},     // a screen's left edge belongs to it
        {{3400, 5000}, {1152, 612, 288, 288}}, // in no screen: the main screen
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.origin.x() << "," << c.origin.y());
        EXPECT_EQ(WheelPanel::place(c.origin, ring, anchor, screens, main), c.frame);
    }
    // A list anchors at its header and stays below the screen's top.
    EXPECT_EQ(WheelPanel::place({300, 890}, m::listSize(3), m::listAnchor(3), screens, main),
              QRectF(165, 900 - 162, 270, 162));
    // No screen at all: where it was asked.
    EXPECT_EQ(WheelPanel::place({5, 5}, ring, anchor, {}, std::nullopt), QRectF(-139, -139, 288, 288));
}

TEST(WheelMetricsTest, MovedWindowsAreCentredInsideTheVisibleArea) {
    // The desktop's panel takes the top 24 points.
    const std::vector<window_mover::Screen> screens{{QRectF(0, 0, 1440, 900), QRectF(0, 0, 1440, 876)}};
    struct Case {
        QPointF pointer;
        QSizeF size;
        std::optional<QPointF> leftTop;
    };
    const Case cases[] = {
        {{720, 450}, {400, 300}, QPointF(520, 600)},
        {{1430, 10}, {400, 300}, QPointF(1040, 300)},   // bottom right: against both edges
        {{5, 870}, {400, 300}, QPointF(0, 876)},         // top left: below the panel
        {{720, 450}, {400, 1000}, QPointF(520, 876)},    // taller than the area: top edge at its top
        {{720, 450}, {2000, 300}, QPointF(0, 600)},      // wider: left edge at its left
        {{2000, 450}, {400, 300}, std::nullopt},         // the pointer on no screen
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pointer.x() << "," << c.pointer.y());
        EXPECT_EQ(window_mover::placement(c.pointer, c.size, screens), c.leftTop);
    }
}

}  // namespace
}  // namespace pellora
