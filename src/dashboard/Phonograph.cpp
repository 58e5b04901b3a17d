#include "dashboard/Phonograph.h"

#include "dashboard/VinylRecord.h"
#include "ui/Design.h"

#include <QConicalGradient>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>

namespace pellora {

namespace {

constexpr double kMinDrag = 2;
constexpr double kLowered = 10;
constexpr double kStopLow = -4;
constexpr double kStopHigh = 32;

QPainterPath armPath() {
    const QPointF pv = Phonograph::kPivot;
    QPainterPath path(pv);
    path.lineTo(pv + QPointF(0, 54));
    path.lineTo(pv + QPointF(-22, 78));
    return path;
}

// The arm turned by `angle` degrees clockwise about the pivot.
QTransform armTurn(double angle) {
    const QPointF pv = Phonograph::kPivot;
    QTransform t;
    t.translate(pv.x(), pv.y());
    t.rotate(angle);
    t.translate(-pv.x(), -pv.y());
    return t;
}

// The arm, its headshell and the pivot, with room for the pen and the edges' smoothing.
QRectF armBounds(double angle) {
    QPainterPath shell;
    QTransform t;
    t.translate(Phonograph::kPivot.x() - 23, Phonograph::kPivot.y() + 80);
    t.rotate(42);
    shell.addPolygon(t.map(QPolygonF(QRectF(-4, -6.5, 8, 13))));
    const QRectF arm = armTurn(angle).map(armPath() + shell).boundingRect();
    const QRectF pivot(Phonograph::kPivot - QPointF(6, 6), QSizeF(12, 12));
    return arm.united(pivot).adjusted(-2, -2, 2, 2);
}

double pointerAngle(const QPointF& at) {
    const QPointF pv = Phonograph::kPivot;
    return std::atan2(at.y() - pv.y(), at.x() - pv.x()) * 180 / M_PI;
}

}  // namespace

// The label's square over the disc, drawn on its own and fully: a turning frame repaints only
// this square, without the widgets beneath it, the plinth or the arm's path.
class Phonograph::LabelSpot : public QWidget {
public:
    explicit LabelSpot(Phonograph* deck) : QWidget(deck), m_deck(deck) {
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override { m_deck->paintLabelSpot(*this); }

private:
    Phonograph* m_deck;
};

Phonograph::Phonograph(QWidget* parent)
    : QWidget(parent), m_label(new LabelSpot(this)), m_spin(new SpinningRecord(m_label)) {
    m_spin->showFrame = [this] { return showLabelFrame(); };
    setMouseTracking(true);
    setAccessibleName(QStringLiteral("Turntable"));
    m_armMotion.setEasingCurve(QEasingCurve::OutBack);
    connect(&m_armMotion, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_drawnArm = v.toDouble();
        update();
    });
    m_glow.setDuration(150);
    m_glow.setEasingCurve(QEasingCurve::OutQuad);
    connect(&m_glow, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_drawnGlow = v.toDouble();
        update();
    });
    setScale(1);
    describe();
}

QSize Phonograph::sizeHint() const { return {design::px(kSize.width(), m_scale), design::px(kSize.height(), m_scale)}; }

void Phonograph::setScale(double scale) {
    m_scale = scale;
    m_disc = m_still = m_sheen = m_arm = QPixmap();
    m_frames.clear();
    m_shown.clear();
    setFixedSize(sizeHint());
    // Only the label shows the record turning; the grooves and the plinth stay as drawn.
    const QPointF centre = kDiscCentre * scale;
    const double r = kDisc * kLabel / 2 * scale + 2;
    m_label->setGeometry(QRectF(centre - QPointF(r, r), centre + QPointF(r, r)).toAlignedRect());
    update();
}

void Phonograph::setPlaying(bool playing) {
    if (m_playing == playing) return;
    m_playing = playing;
    m_spin->setPlaying(playing);
    if (!m_dragAngle) settleArm(700, 0.8);
    describe();
}

void Phonograph::setArtwork(const QImage& artwork) {
    if (artwork.cacheKey() == m_artwork.cacheKey()) return;
    m_artwork = artwork;
    m_disc = QPixmap();
    m_frames.clear();
    m_shown.clear();
    update();
}

void Phonograph::setHighlighted(bool highlighted) {
    if (m_highlighted == highlighted) return;
    m_highlighted = highlighted;
    m_glow.stop();
    m_glow.setStartValue(m_drawnGlow);
    m_glow.setEndValue(highlighted ? 1.0 : 0.0);
    m_glow.start();
}

void Phonograph::describe() { setAccessibleDescription(m_playing ? QStringLiteral("Playing") : QStringLiteral("Paused")); }

void Phonograph::settleArm(int durationMs, double overshoot) {
    m_armMotion.stop();
    if (!isVisible()) {
        m_drawnArm = armAngle();
        update();
        return;
    }
    QEasingCurve curve(QEasingCurve::OutBack);
    curve.setOvershoot(overshoot);
    m_armMotion.setEasingCurve(curve);
    m_armMotion.setDuration(durationMs);
    m_armMotion.setStartValue(m_drawnArm);
    m_armMotion.setEndValue(armAngle());
    m_armMotion.start();
}

bool Phonograph::onArm(const QPointF& point) const {
    QPainterPathStroker thick;
    thick.setWidth(16);
    thick.setCapStyle(Qt::RoundCap);
    thick.setJoinStyle(Qt::RoundJoin);
    return armTurn(armAngle()).map(thick.createStroke(armPath())).contains(point);
}

void Phonograph::armDragChanged(const QPointF& location) {
    const double p = pointerAngle(location);
    if (!m_dragStart) {
        m_dragStart = DragStart{p, m_dragAngle.value_or(restAngle())};
        setCursor(Qt::ClosedHandCursor);
    }
    double delta = p - m_dragStart->pointer;
    if (delta > 180) delta -= 360;
    else if (delta < -180) delta += 360;
    m_dragAngle = std::clamp(m_dragStart->arm + delta, kStopLow, kStopHigh);
    m_armMotion.stop();
    m_drawnArm = *m_dragAngle;
    update();
}

void Phonograph::armDragEnded() {
    const bool lowered = m_dragAngle && *m_dragAngle > kLowered;
    m_dragStart.reset();
    unsetCursor();
    if (lowered != m_playing && onToggle) onToggle();
    m_dragAngle.reset();
    settleArm(500, 1.0);
}

void Phonograph::showEvent(QShowEvent*) {
    m_drawnArm = armAngle();
    m_spin->setShown(true);
}

void Phonograph::hideEvent(QHideEvent*) {
    m_spin->setShown(false);
    m_armMotion.stop();
}

void Phonograph::mousePressEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton && onArm(toPoints(e->position()))) {
        m_pressAt = toPoints(e->position());
        e->accept();
        return;
    }
    e->ignore();
}

void Phonograph::mouseMoveEvent(QMouseEvent* e) {
    const QPointF at = toPoints(e->position());
    if (m_pressAt) {
        if (m_dragStart || QLineF(*m_pressAt, at).length() >= kMinDrag) armDragChanged(at);
        return;
    }
    if (onArm(at)) setCursor(Qt::OpenHandCursor);
    else unsetCursor();
}

void Phonograph::mouseReleaseEvent(QMouseEvent* e) {
    if (!m_pressAt) return e->ignore();
    m_pressAt.reset();
    if (m_dragStart) armDragEnded();
}

void Phonograph::leaveEvent(QEvent*) {
    if (!m_dragStart) unsetCursor();
}

void Phonograph::paintStill(QPainter& p) const {
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(m_scale, m_scale);
    const QRectF plinth(QPointF(0, 0), kSize);
    QLinearGradient wood(plinth.topLeft(), plinth.bottomRight());
    wood.setColorAt(0, QColor::fromRgbF(0.36f, 0.22f, 0.13f));
    wood.setColorAt(1, QColor::fromRgbF(0.2f, 0.12f, 0.07f));
    p.setPen(Qt::NoPen);
    p.setBrush(wood);
    p.drawRoundedRect(plinth, 12, 12);
    // The edge fades between its resting and its highlighted look.
    const double g = m_drawnGlow;
    const double edge = 1 + g;
    const QColor on = design::accent();
    const QColor rest = design::white(0.08);
    auto mix = [g](double a, double b) { return float(a + (b - a) * g); };
    const QColor c = QColor::fromRgbF(mix(rest.redF(), on.redF()), mix(rest.greenF(), on.greenF()),
                                      mix(rest.blueF(), on.blueF()), mix(rest.alphaF(), 1));
    p.setPen(QPen(c, edge));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(plinth.adjusted(edge / 2, edge / 2, -edge / 2, -edge / 2), 12 - edge / 2, 12 - edge / 2);
}

void Phonograph::paintSheen(QPainter& p, const QPointF& centre) {
    QConicalGradient sheen(centre, -30);
    const QColor clear = design::white(0);
    const QColor stops[] = {clear, design::white(0.10), clear, clear, design::white(0.07), clear};
    for (int i = 0; i < 6; ++i) sheen.setColorAt(1.0 - i / 5.0, stops[i]);
    p.setPen(Qt::NoPen);
    p.setBrush(sheen);
    p.drawEllipse(centre, kDisc / 2, kDisc / 2);
}

QPixmap Phonograph::layer(const std::function<void(QPainter&)>& draw) const {
    const double dpr = devicePixelRatioF();
    QPixmap pm((QSizeF(size()) * dpr).toSize());
    pm.setDevicePixelRatio(dpr);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    draw(p);
    return pm;
}

void Phonograph::makeLayers() {
    // What does not turn is drawn once into pictures; the arm again only when it moved.
    const double dpr = devicePixelRatioF();
    if (m_still.isNull() || m_stillGlow != m_drawnGlow || m_still.devicePixelRatio() != dpr) {
        m_still = layer([this](QPainter& p) {
            paintStill(p);
            VinylRecord{{}, kDisc, kLabel, false}.paintBody(p, kDiscCentre, 1);
        });
        m_stillGlow = m_drawnGlow;
    }
    if (m_sheen.isNull() || m_sheen.devicePixelRatio() != dpr)
        m_sheen = layer([this](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(m_scale, m_scale);
            paintSheen(p, kDiscCentre);
        });
    if (m_disc.isNull() || m_disc.devicePixelRatio() != dpr)
        m_disc = VinylRecord{m_artwork, kDisc, kLabel, false}.labelPicture(m_scale, dpr);
    if (m_arm.isNull() || m_armDrawnAt != m_drawnArm || m_arm.devicePixelRatio() != dpr) {
        m_arm = layer([this](QPainter& p) {
            p.setRenderHint(QPainter::Antialiasing);
            p.scale(m_scale, m_scale);
            p.save();
            p.setTransform(armTurn(m_drawnArm), true);
            p.setPen(QPen(QColor::fromRgbF(0.82f, 0.82f, 0.82f), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.setBrush(Qt::NoBrush);
            p.drawPath(armPath());
            p.translate(kPivot + QPointF(-23, 80));
            p.rotate(42);
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgbF(0.6f, 0.6f, 0.6f));
            p.drawRoundedRect(QRectF(-4, -6.5, 8, 13), 2, 2);
            p.restore();
            p.setPen(Qt::NoPen);
            p.setBrush(QColor::fromRgbF(0.5f, 0.5f, 0.5f));
            p.drawEllipse(kPivot, 6, 6);
        });
        m_armDrawnAt = m_drawnArm;
        m_shown.clear();
        const QRectF b = armBounds(m_drawnArm);
        m_armBounds = QRectF(b.topLeft() * m_scale, b.size() * m_scale).toAlignedRect();
    }
}

void Phonograph::paintTurning(QPainter& p, double angle) const {
    p.drawPixmap(0, 0, m_still);
    VinylRecord::paintPicture(p, m_disc, kDiscCentre * m_scale, angle);
    p.drawPixmap(0, 0, m_sheen);
}

const QPixmap* Phonograph::labelFrame(double angle) {
    const QPoint at = m_label->pos();
    const double ratio = m_label->devicePixelRatioF();
    return m_frames.at(angle, (QSizeF(m_label->size()) * ratio).toSize(), ratio, true, [this, at](QPainter& p, double turned) {
        p.translate(-QPointF(at));
        paintTurning(p, turned);
    });
}

void Phonograph::paintHeadshellCorner(QPainter& p) const {
    const QRect arm = m_armBounds.intersected(m_label->geometry());
    if (arm.isEmpty()) return;
    const double dpr = m_arm.devicePixelRatio();
    p.drawPixmap(QRectF(arm.translated(-m_label->pos())), m_arm,
                 QRectF(QPointF(arm.topLeft()) * dpr, QSizeF(arm.size()) * dpr));
}

void Phonograph::paintLabelSpot(QWidget& spot) {
    makeLayers();
    const double angle = m_spin->angle();
    const QPixmap* frame = labelFrame(angle);
    QPainter p(&spot);
    if (frame) {
        p.drawPixmap(0, 0, *frame);
    } else {
        p.translate(-QPointF(spot.pos()));
        paintTurning(p, angle);
        p.resetTransform();
    }
    paintHeadshellCorner(p);
}

bool Phonograph::showLabelFrame() {
    // While the arm moves the whole deck repaints, the square with it.
    if (m_dragAngle || m_armMotion.state() == QAbstractAnimation::Running) return false;
    makeLayers();
    const double angle = m_spin->angle();
    const QPixmap* frame = labelFrame(angle);
    if (!frame) return false;
    return m_shown.show(*m_label, TurnedFrames::index(angle), [this, frame] {
        QImage image = frame->toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        QPainter p(&image);
        paintHeadshellCorner(p);
        return image;
    });
}

void Phonograph::paintEvent(QPaintEvent* e) {
    // The label's square is the child's: here only what stays still, the sheen and the arm.
    // WORKAROUND: drawing the deck anew neither draws nor shows the opaque square again. Where the
    // window lost its pixels (the island's mask left them out when it first drew), they would stay
    // black: the square is asked to draw too.
    if (e->rect().intersects(m_label->geometry())) m_label->update();
    makeLayers();
    QPainter p(this);
    p.drawPixmap(0, 0, m_still);
    p.drawPixmap(0, 0, m_sheen);
    p.drawPixmap(0, 0, m_arm);
}

}  // namespace pellora
