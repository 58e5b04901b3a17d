#include "dashboard/NotchPeekRecord.h"

#include "dashboard/NowPlaying.h"
#include "dashboard/VinylRecord.h"

#include <QPainter>

#include <cmath>

namespace pellora {

NotchPeekRecord::NotchPeekRecord(NowPlaying& player, double size, QWidget* parent)
    : QWidget(parent), m_player(player), m_size(size), m_spin(new SpinningRecord(this)) {
    m_spin->showFrame = [this] { return showFrame(); };
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("Now playing record"));
    connect(&m_player, &NowPlaying::trackChanged, this, &NotchPeekRecord::follow);
    connect(&m_player, &NowPlaying::artworkChanged, this, [this] {
        m_frames.clear();
        m_shown.clear();
        update();
    });
    setRecordSize(size);
    follow();
}

void NotchPeekRecord::setRecordSize(double size) {
    if (size == m_size && width() == int(std::ceil(size))) return;
    m_size = size;
    m_body = QPixmap();
    m_frames.clear();
    m_shown.clear();
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
    update();
}

void NotchPeekRecord::follow() { m_spin->setPlaying(m_player.track() && m_player.track()->playing); }

void NotchPeekRecord::showEvent(QShowEvent*) { m_spin->setShown(true); }
void NotchPeekRecord::hideEvent(QHideEvent*) { m_spin->setShown(false); }

void NotchPeekRecord::setBackdrop(const QColor& colour) {
    if (colour == m_backdrop) return;
    m_backdrop = colour;
    m_frames.clear();
    m_shown.clear();
    update();
}

const QPixmap* NotchPeekRecord::frame(double angle) {
    const VinylRecord record{m_player.artwork(), m_size, 0.6, true};
    const QPointF centre(width() / 2.0, height() / 2.0);
    const double ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(size()) * ratio).toSize();
    return m_frames.at(angle, pixels, ratio, m_backdrop.isValid(), [&](QPainter& p, double turned) {
        // The grooves look the same at every angle: drawn once for all the frames.
        if (m_body.size() != pixels || m_body.devicePixelRatio() != ratio) {
            m_body = QPixmap(pixels);
            m_body.setDevicePixelRatio(ratio);
            m_body.fill(Qt::transparent);
            QPainter body(&m_body);
            record.paintBody(body, centre, 1.0);
        }
        if (m_backdrop.isValid()) p.fillRect(rect(), m_backdrop);
        p.drawPixmap(0, 0, m_body);
        record.paintLabel(p, centre, 1.0, turned);
    });
}

bool NotchPeekRecord::showFrame() {
    if (!m_backdrop.isValid()) return false;
    const double angle = m_spin->angle();
    const QPixmap* turned = frame(angle);
    return turned && m_shown.show(*this, TurnedFrames::index(angle), [turned] { return turned->toImage(); });
}

void NotchPeekRecord::paintEvent(QPaintEvent*) {
    const double angle = m_spin->angle();
    const QPixmap* turned = frame(angle);
    QPainter p(this);
    if (turned) {
        p.drawPixmap(0, 0, *turned);
        return;
    }
    if (m_backdrop.isValid()) p.fillRect(rect(), m_backdrop);
    VinylRecord{m_player.artwork(), m_size, 0.6, true}.paint(p, QPointF(width() / 2.0, height() / 2.0), 1.0, angle);
}

}  // namespace pellora
