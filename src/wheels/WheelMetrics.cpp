#include "wheels/WheelMetrics.h"

#include <algorithm>
#include <cmath>

namespace pellora {

namespace wheel_metrics {

double span(int count) { return count > 0 ? 360.0 / count : 360.0; }

double gapFor(int count) { return count >= 2 ? gap : 0.0; }

double listHeight(int count) { return std::max(count, 1) * rowHeight + 2 * listPadding + listHeader; }

QSizeF listSize(int count) { return {listWidth, listHeight(count)}; }

QPointF listAnchor(int count) { return {listWidth / 2, listHeight(count) - listAnchorFromTop}; }

QSizeF ringSize() { return {ringSide, ringSide}; }

QPointF ringAnchor() { return {ringSide / 2, ringSide / 2}; }

std::optional<int> row(const QPointF& p, const QRectF& frame, int count) {
    // In the wheel's space a frame's top edge is its largest y.
    const double top = frame.y() + frame.height();
    const double y = top - listPadding - listHeader - p.y();
    if (!(y >= 0) || !(p.x() > frame.x() - rowTolerance) || !(p.x() < frame.x() + frame.width() + rowTolerance))
        return std::nullopt;
    const int i = int(std::trunc(y / rowHeight));
    if (i < count) return i;
    return std::nullopt;
}

std::optional<int> slice(double dx, double dy, int count) {
    if (count <= 0 || !(std::sqrt(dx * dx + dy * dy) > deadZone)) return std::nullopt;
    const double s = 360.0 / count;
    double a = std::fmod(std::atan2(dx, dy) * 180.0 / M_PI + s / 2, 360.0);
    if (a < 0) a += 360.0;
    return int(std::trunc(a / s)) % count;
}

}  // namespace wheel_metrics

QPainterPath WheelSlice::path(const QRectF& rect) const {
    // Qt measures arc angles counter-clockwise from +x; ours run clockwise from straight up.
    const QPointF c = rect.center();
    const auto qtAngle = [](double a) { return 90.0 - a; };
    const QRectF outerBox(c.x() - outer, c.y() - outer, 2 * outer, 2 * outer);
    const QRectF innerBox(c.x() - inner, c.y() - inner, 2 * inner, 2 * inner);
    const double sweep = end - start;
    QPainterPath p;
    p.arcMoveTo(outerBox, qtAngle(start));
    p.arcTo(outerBox, qtAngle(start), -sweep);
    p.arcTo(innerBox, qtAngle(end), sweep);
    p.closeSubpath();
    return p;
}

}  // namespace pellora
