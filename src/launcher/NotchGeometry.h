#pragma once

// The geometry the notch panel, its island, the hover trigger and the drop target share.
// Screen rectangles are in the windowing system's screen coordinates (origin at the top left of
// the virtual desktop, y downwards), so "the top edge" of a screen is its minimum y.

#include "launcher/NotchMode.h"
#include "ui/Screens.h"

#include <QPainterPath>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace pellora {

namespace notch_metrics {

// Without a notch the island hangs from a notch this wide.
inline constexpr double kFallbackWidth = 190;
// The thickness of the status bar, the least height of a fallback notch.
inline constexpr double kStatusBarThickness = 24;

// The size of the screen's notch in points; a screen without one gives the fallback size.
QSizeF notch(const ScreenInfo& screen);

}  // namespace notch_metrics

namespace notch_geometry {

// The most the island's content may be high (design points): the panel has room for this and
// the island's shadow; a longer answer scrolls within it.
inline constexpr double kMaxContentHeight = 250;

// The panel's frame on a screen: 720 × s + 100 wide, notch height + 250 × s + 36 high, centred
// on the screen's top edge.
QRectF panelFrame(const QRectF& screenFrame, QSizeF notch, double scale);
// The same on a screen whose top a desktop panel may reserve (EWMH struts, seen as the visible
// frame's top): the island then hangs from that panel's lower edge and never covers it. A
// screen with a real notch keeps its top edge.
QRectF panelFrame(const ScreenInfo& screen, QSizeF notch, double scale);
// The y the island hangs from on a screen.
double hangingEdge(const ScreenInfo& screen);

// The open island's rectangle for a panel frame, hanging centred from the panel's top edge.
QRectF islandRect(const QRectF& panelFrame, NotchMode mode, double contentHeight, QSizeF notch, double scale);

// The extra width of the collapsed island while the record peeks out beside the notch.
double peekWing(QSizeF notch, bool peek, bool expanded);

// The first screen with a notch (a top inset above 0), in the platform's order.
std::optional<ScreenInfo> notchedScreen(const std::vector<ScreenInfo>& screens);

}  // namespace notch_geometry

// The island's outline: the top edge spans the whole rectangle and its corners flare out by
// `flare`; the body is inset by `flare` on both sides and its bottom corners curve with a radius
// of at most `corner`. Drawn in view coordinates (y downwards).
struct NotchShape {
    double flare = 0;
    double corner = 0;

    // The bottom corners' radius: never more than half the height or half the inner width, and
    // never negative.
    double radius(const QRectF& rect) const;
    QPainterPath path(const QRectF& rect) const;
};

}  // namespace pellora
