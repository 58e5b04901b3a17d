#include "launcher/NotchGeometry.h"

#include <algorithm>

namespace pellora {

namespace notch_metrics {

QSizeF notch(const ScreenInfo& screen) {
    if (screen.topInset > 0 && screen.leftArea && screen.rightArea)
        return {screen.frame.width() - screen.leftArea->width() - screen.rightArea->width(), screen.topInset};
    // The gap between the screen's top and its visible top is the top panel's height there.
    const double menuBar = screen.visibleFrame.top() - screen.frame.top();
    return {kFallbackWidth, std::max(menuBar, kStatusBarThickness)};
}

}  // namespace notch_metrics

namespace notch_geometry {

QRectF panelFrame(const QRectF& screenFrame, QSizeF notch, double scale) {
    const double w = 720 * scale + 100;
    const double h = notch.height() + kMaxContentHeight * scale + 36;
    return {screenFrame.center().x() - w / 2, screenFrame.top(), w, h};
}

double hangingEdge(const ScreenInfo& screen) {
    if (screen.topInset > 0) return screen.frame.top();
    return std::max(screen.frame.top(), screen.visibleFrame.top());
}

QRectF panelFrame(const ScreenInfo& screen, QSizeF notch, double scale) {
    QRectF frame = panelFrame(screen.frame, notch, scale);
    frame.moveTop(hangingEdge(screen));
    return frame;
}

QRectF islandRect(const QRectF& panelFrame, NotchMode mode, double contentHeight, QSizeF notch, double scale) {
    const double w = contentWidth(mode) * scale + 28;
    const double h = contentHeight * scale + notch.height();
    return {panelFrame.center().x() - w / 2, panelFrame.top(), w, h};
}

double peekWing(QSizeF notch, bool peek, bool expanded) { return peek && !expanded ? notch.height() + 6 : 0; }

std::optional<ScreenInfo> notchedScreen(const std::vector<ScreenInfo>& screens) {
    for (const auto& s : screens)
        if (s.topInset > 0) return s;
    return std::nullopt;
}

}  // namespace notch_geometry

double NotchShape::radius(const QRectF& rect) const {
    const double r = std::min({rect.height() / 2, corner, (rect.width() - 2 * flare) / 2});
    return std::max(0.0, r);
}

QPainterPath NotchShape::path(const QRectF& rect) const {
    const double f = flare;
    const double r = radius(rect);
    const double minX = rect.left(), maxX = rect.right(), minY = rect.top(), maxY = rect.bottom();
    QPainterPath p;
    p.moveTo(minX, minY);
    p.quadTo(minX + f, minY, minX + f, minY + f);
    p.lineTo(minX + f, maxY - r);
    p.quadTo(minX + f, maxY, minX + f + r, maxY);
    p.lineTo(maxX - f - r, maxY);
    p.quadTo(maxX - f, maxY, maxX - f, maxY - r);
    p.lineTo(maxX - f, minY + f);
    p.quadTo(maxX - f, minY, maxX, minY);
    p.closeSubpath();
    return p;
}

}  // namespace pellora
