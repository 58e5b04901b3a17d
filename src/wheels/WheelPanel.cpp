#include "wheels/WheelPanel.h"

#include "platform/Platform.h"
#include "ui/Screens.h"
#include "wheels/WheelMetrics.h"
#include "wheels/WheelView.h"

#include <QPainterPath>
#include <QRegion>
#include <QWindow>

#include <algorithm>

namespace pellora {

namespace wheel_space {

namespace {

// y = 0 of the wheel's space: the primary screen's bottom edge, in window-system coordinates.
double baseline() {
    const auto list = screens::all();
    for (const auto& s : list)
        if (s.isMain) return s.frame.y() + s.frame.height();
    return list.empty() ? 0.0 : list.front().frame.y() + list.front().frame.height();
}

}  // namespace

QPointF fromWindowSystem(const QPointF& p) { return {p.x(), baseline() - p.y()}; }

QRectF fromWindowSystem(const QRectF& r) { return {r.x(), baseline() - (r.y() + r.height()), r.width(), r.height()}; }

// The flip is its own inverse.
QRectF toWindowSystem(const QRectF& r) { return fromWindowSystem(r); }

std::vector<QRectF> screenFrames() {
    std::vector<QRectF> out;
    for (const auto& s : screens::all()) out.push_back(fromWindowSystem(s.frame));
    return out;
}

std::optional<QRectF> mainScreenFrame() {
    for (const auto& s : screens::all())
        if (s.isMain) return fromWindowSystem(s.frame);
    return std::nullopt;
}

bool contains(const QRectF& f, const QPointF& p) {
    return p.x() >= f.x() && p.x() < f.x() + f.width() && p.y() >= f.y() && p.y() < f.y() + f.height();
}

}  // namespace wheel_space

WheelPanel::WheelPanel(WheelModel& model) : QWidget(nullptr), m_model(model), m_view(new WheelView(model, this)) {
    // WORKAROUND: an override-redirect window is how X11 keeps the wheel above every window,
    // full-screen ones included, without the window manager placing, framing or focusing it.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::X11BypassWindowManagerHint |
                   Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_X11DoNotAcceptFocus);
    setAttribute(Qt::WA_QuitOnClose, false);
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Wheel"));
    resize(int(wheel_metrics::ringSide), int(wheel_metrics::ringSide));
    m_view->setGeometry(rect());
    connect(&m_model, &WheelModel::changed, this, &WheelPanel::updateMask);
    // The ring is drawn on a clear window: a compositor's shadow would box it in.
    winId();
    if (const auto& effects = platform::services().windowEffects) effects->disableShadow(*windowHandle());
}

QRectF WheelPanel::place(const QPointF& origin, const QSizeF& size, const QPointF& anchor,
                         const std::vector<QRectF>& screens, const std::optional<QRectF>& main) {
    double x = origin.x() - anchor.x();
    double y = origin.y() - anchor.y();
    std::optional<QRectF> screen;
    for (const QRectF& f : screens)
        if (wheel_space::contains(f, origin)) {
            screen = f;
            break;
        }
    if (!screen) screen = main;
    if (screen) {
        const QRectF& f = *screen;
        x = std::min(f.x() + f.width() - size.width(), std::max(x, f.x()));
        y = std::min(f.y() + f.height() - size.height(), std::max(y, f.y()));
    }
    return {x, y, size.width(), size.height()};
}

QRectF WheelPanel::present(const QPointF& origin, const QSizeF& size, const QPointF& anchor) {
    const QRectF frame = place(origin, size, anchor, wheel_space::screenFrames(), wheel_space::mainScreenFrame());
    setGeometry(wheel_space::toWindowSystem(frame).toRect());
    m_view->setGeometry(rect());
    updateMask();
    show();
    raise();
    return frame;
}

void WheelPanel::updateMask() {
    // Without a compositor the see-through corners would show black: only the shape is drawn.
    QPainterPath shape;
    if (m_model.isList()) {
        shape.addRoundedRect(QRectF(rect()).adjusted(-1, -1, 1, 1), 15, 15);
    } else {
        const QPointF c = QRectF(rect()).center();
        const double r = wheel_metrics::ringBackground / 2 + 1;
        shape.addEllipse(c, r, r);
    }
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
}

}  // namespace pellora
