#pragma once

#include <QPainterPath>
#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>

namespace pellora {

// The measures of the ring and the list, shared by the view that draws them, the panel that is
// sized by them and the trigger that hit-tests with them. Angles are degrees, 0 straight up,
// growing clockwise on the screen; lengths are points. Positions handed to the hit tests are in
// the wheel's screen space: origin at the bottom left of the primary screen, y growing upwards.
namespace wheel_metrics {

constexpr double ringSide = 288;           // the ring panel, the ring centred in it
constexpr double ringBackground = 264;     // the background disc …
constexpr double ringInner = 50;           // … masked to the annulus between these radii
constexpr double ringOuter = 132;
constexpr double sliceInner = 53;
constexpr double sliceOuter = 129;
constexpr double lookRadius = 91;          // where a slot's icon or symbol sits
constexpr double centreDisc = 92;
constexpr double deadZone = 26;            // no slot is hit this close to the centre
constexpr double gap = 1.2;                // taken off each side of a sector with 2 slots or more

constexpr double listWidth = 270;
constexpr double listPadding = 10;
constexpr double listHeader = 52;
constexpr double rowHeight = 30;
constexpr double rowTolerance = 40;        // beyond either side edge a row still hits
constexpr double listAnchorFromTop = 36;   // the middle of the header

// 360 / n, or 360 with no slots.
double span(int count);
// The gap taken off each side of each sector for this many slots.
double gapFor(int count);

// The list panel's height for n visible slots: one row's room for the no-match line when none.
double listHeight(int count);
QSizeF listSize(int count);
// The point placed under the pointer, from the panel's bottom-left corner.
QPointF listAnchor(int count);
QSizeF ringSize();
QPointF ringAnchor();

// The row under pointer position p in a list panel whose frame is `frame`; nullopt outside.
std::optional<int> row(const QPointF& p, const QRectF& frame, int count);
// The slot in the direction (dx, dy) from the ring's centre (y growing upwards); nullopt in the
// dead zone or without slots. A direction exactly between two slots belongs to the clockwise one.
std::optional<int> slice(double dx, double dy, int count);

}  // namespace wheel_metrics

// One sector of the ring: from `start` to `end` degrees between two radii.
struct WheelSlice {
    double start = 0;
    double end = 360;
    double inner = 0;
    double outer = 0;

    // The outline centred in `rect` (view coordinates, y down): the outer arc clockwise, then the
    // inner arc back. Filled even-odd, 0 to 360 is the whole annulus.
    QPainterPath path(const QRectF& rect) const;
};

}  // namespace pellora
