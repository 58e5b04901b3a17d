#include "dashboard/VinylRecord.h"

#include "platform/Platform.h"

#include <QGraphicsEffect>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <chrono>

namespace pellora {

namespace {
QColor grey(double level) { return QColor::fromRgbF(float(level), float(level), float(level)); }
QColor white(double opacity) { return QColor::fromRgbF(1, 1, 1, float(opacity)); }
}  // namespace

double VinylRecord::grooveWidth(double size) { return std::max(size / 190, 0.4); }
double VinylRecord::rimWidth(double size) { return std::max(size / 30, 0.75); }
double VinylRecord::spindle(double size) { return std::max(size * 0.045, 2.0); }

void VinylRecord::paint(QPainter& p, const QPointF& centre, double scale, double angle) const {
    paintBody(p, centre, scale);
    paintLabel(p, centre, scale, angle);
}

void VinylRecord::paintBody(QPainter& p, const QPointF& centre, double scale) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(centre);
    p.scale(scale, scale);
    const double r = size / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(grey(0.06));
    p.drawEllipse(QPointF(0, 0), r, r);

    p.setBrush(Qt::NoBrush);
    for (int i = 0; i < 9; ++i) {
        const double inset = size * (i + 1) / 28;
        p.setPen(QPen(white(i % 3 == 0 ? 0.09 : 0.04), grooveWidth(size)));
        p.drawEllipse(QPointF(0, 0), r - inset, r - inset);
    }
    if (rim) {
        const double w = rimWidth(size);
        p.setPen(QPen(white(0.28), w));
        p.drawEllipse(QPointF(0, 0), r - w / 2, r - w / 2);
    }
    p.restore();
}

void VinylRecord::paintLabel(QPainter& p, const QPointF& centre, double scale, double angle) const {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(centre);
    p.rotate(angle);
    p.scale(scale, scale);
    const double side = size * label;
    const QRectF square(-side / 2, -side / 2, side, side);
    QPainterPath circle;
    circle.addEllipse(square);
    p.setPen(Qt::NoPen);
    if (!artwork.isNull()) {
        p.save();
        p.setClipPath(circle);
        // Fills the square, the aspect ratio kept; the clip crops what overflows.
        const QSizeF fitted = QSizeF(artwork.size()).scaled(square.size(), Qt::KeepAspectRatioByExpanding);
        p.drawImage(QRectF(-fitted.width() / 2, -fitted.height() / 2, fitted.width(), fitted.height()), artwork);
        p.restore();
    } else {
        QLinearGradient g(0, -side / 2, 0, side / 2);
        g.setColorAt(0, QColor::fromRgbF(0.85f, 0.33f, 0.24f));
        g.setColorAt(1, QColor::fromRgbF(0.65f, 0.20f, 0.16f));
        p.setBrush(g);
        p.drawPath(circle);
        const double w = size * 0.22, h = std::max(size / 56, 1.0);
        p.setBrush(white(0.35));
        p.drawRoundedRect(QRectF(-w / 2, -size * 0.09 - h / 2, w, h), h / 2, h / 2);
    }
    const double hole = spindle(size);
    p.setBrush(grey(0.75));
    p.drawEllipse(QPointF(0, 0), hole / 2, hole / 2);
    p.restore();
}

QPixmap VinylRecord::labelPicture(double scale, double devicePixelRatio) const {
    const int side = int(std::ceil(size * label * scale * devicePixelRatio)) + 2;
    QPixmap pm(side, side);
    pm.setDevicePixelRatio(devicePixelRatio);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    const double logical = side / devicePixelRatio;
    paintLabel(p, QPointF(logical / 2, logical / 2), scale);
    return pm;
}

void VinylRecord::paintPicture(QPainter& p, const QPixmap& picture, const QPointF& centre, double angle) {
    p.save();
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.translate(centre);
    p.rotate(angle);
    const QSizeF logical = QSizeF(picture.size()) / picture.devicePixelRatio();
    p.drawPixmap(QPointF(-logical.width() / 2, -logical.height() / 2), picture);
    p.restore();
}

const QPixmap* TurnedFrames::at(double angle, const QSize& pixels, double devicePixelRatio, bool opaque,
                                const std::function<void(QPainter&, double)>& draw) {
    if (pixels.isEmpty() || qint64(pixels.width()) * pixels.height() * 4 * kSteps > kBudget) return nullptr;
    if (m_pixels != pixels || m_ratio != devicePixelRatio) {
        m_frames.clear();
        m_pixels = pixels;
        m_ratio = devicePixelRatio;
    }
    if (m_frames.empty()) m_frames.resize(kSteps);
    const double step = 360.0 / kSteps;
    const int i = index(angle);
    QPixmap& frame = m_frames[size_t(i)];
    if (frame.isNull()) {
        // An opaque frame is shown by a plain copy.
        QImage image(pixels, opaque ? QImage::Format_RGB32 : QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(devicePixelRatio);
        image.fill(Qt::transparent);
        QPainter p(&image);
        draw(p, i * step);
        p.end();
        frame = QPixmap::fromImage(std::move(image));
    }
    return &frame;
}

int TurnedFrames::index(double angle) {
    double turned = std::fmod(angle, 360.0);
    if (turned < 0) turned += 360;
    return int(std::lround(turned * kSteps / 360.0)) % kSteps;
}

DisplayFrames::DisplayFrames() = default;
DisplayFrames::~DisplayFrames() = default;

void DisplayFrames::clear() {
    m_kept.reset();
    m_window = nullptr;
}

bool DisplayFrames::uncovered(const QWidget& widget) {
    if (!widget.isVisible() || widget.graphicsEffect()) return false;
    QRect area = widget.rect();
    const QWidget* w = &widget;
    while (!w->isWindow() && !w->internalWinId()) {
        const QWidget* parent = w->parentWidget();
        if (!parent || parent->graphicsEffect()) return false;
        area.translate(w->pos());
        if (!parent->rect().contains(area)) return false;
        // Children later in the list are stacked over the earlier ones.
        const QObjectList& siblings = parent->children();
        for (qsizetype i = siblings.indexOf(const_cast<QWidget*>(w)) + 1; i > 0 && i < siblings.size(); ++i) {
            const auto* above = qobject_cast<const QWidget*>(siblings[i]);
            if (above && !above->isWindow() && above->isVisible() && above->geometry().intersects(area)) return false;
        }
        w = parent;
    }
    for (const QObject* child : widget.children()) {
        const auto* inside = qobject_cast<const QWidget*>(child);
        if (inside && !inside->isWindow() && inside->isVisible()) return false;
    }
    return true;
}

bool DisplayFrames::show(QWidget& widget, int index, const std::function<QImage()>& frame) {
    const auto& effects = platform::services().windowEffects;
    if (!effects || !uncovered(widget)) return false;
    QWidget* native = widget.nativeParentWidget();
    QWindow* window = native ? native->windowHandle() : nullptr;
    if (!window || !window->isExposed()) return false;
    const double ratio = widget.devicePixelRatioF();
    const QSize pixels = (QSizeF(widget.size()) * ratio).toSize();
    if (window != m_window || pixels != m_pixels) {
        clear();
        m_window = window;
        m_pixels = pixels;
        m_kept = effects->keptPictures(*window, pixels, TurnedFrames::kSteps);
    }
    // None: the display keeps no pictures for this window and size.
    if (!m_kept) return false;
    // At a fractional scale Qt draws the widget between device pixels; a copy can't.
    const QPointF at = QPointF(widget.mapTo(native, QPoint(0, 0))) * ratio;
    if (std::abs(at.x() - std::round(at.x())) > 0.01 || std::abs(at.y() - std::round(at.y())) > 0.01) return false;
    if (!m_kept->has(index)) {
        const QImage picture = frame();
        if (picture.size() != pixels) return false;
        m_kept->keep(index, picture);
    }
    if (m_kept->show(index, at.toPoint())) return true;
    clear();
    return false;
}

SpinningRecord::SpinningRecord(QWidget* view, double degreesPerSecond)
    : QObject(view), m_view(view), m_speed(degreesPerSecond) {
    // Drawing only: the angle comes from the clock, so a late frame never slows the record.
    m_frames.setInterval(1000 / 30);
    connect(&m_frames, &QTimer::timeout, this, &SpinningRecord::frame);
}

void SpinningRecord::frame() {
    if (showFrame && showFrame()) return;
    // Painted at once: an update would post an event and wake the loop once more each frame.
    if (m_area.isEmpty()) m_view->repaint();
    else m_view->repaint(m_area);
}

double SpinningRecord::angle(Scheduler::TimePoint at) const {
    if (!m_since) return m_base;
    const double elapsed = std::chrono::duration<double>(at - *m_since).count();
    return m_base + elapsed * m_speed;
}

void SpinningRecord::setShown(bool shown) {
    if (m_shown == shown) return;
    m_shown = shown;
    if (shown && m_playing && !m_since) m_since = Scheduler::current().now();
    updateFrames();
}

void SpinningRecord::setPlaying(bool playing) {
    if (m_playing == playing) return;
    m_playing = playing;
    const auto now = Scheduler::current().now();
    if (playing) {
        m_since = now;
    } else {
        m_base = angle(now);
        m_since.reset();
    }
    updateFrames();
    m_view->update();
}

void SpinningRecord::updateFrames() {
    if (m_playing && m_shown) m_frames.start();
    else m_frames.stop();
}

}  // namespace pellora
