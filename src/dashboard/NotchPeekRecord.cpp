#include "dashboard/NotchPeekRecord.h"

#include "dashboard/NowPlaying.h"

#include <QPainter>
#include <QRadialGradient>

#include <cmath>

namespace pellora {

NotchPeekRecord::NotchPeekRecord(NowPlaying& player, double size, QWidget* parent)
    : QWidget(parent), m_player(player), m_size(size) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    m_spin.setInterval(40);
    connect(&m_spin, &QTimer::timeout, this, [this] {
        m_angle = std::fmod(m_angle + 6, 360);
        update();
    });
    connect(&m_player, &NowPlaying::trackChanged, this, &NotchPeekRecord::updateSpin);
    setRecordSize(size);
}

void NotchPeekRecord::setRecordSize(double size) {
    m_size = size;
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
    update();
}

void NotchPeekRecord::showEvent(QShowEvent*) { updateSpin(); }
void NotchPeekRecord::hideEvent(QHideEvent*) { m_spin.stop(); }

void NotchPeekRecord::updateSpin() {
    const bool playing = m_player.track() && m_player.track()->playing;
    if (playing && isVisible()) m_spin.start();
    else m_spin.stop();
}

void NotchPeekRecord::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const double d = m_size;
    const QPointF c(width() / 2.0, height() / 2.0);
    p.translate(c);
    p.rotate(m_angle);
    QRadialGradient vinyl(QPointF(0, 0), d / 2);
    vinyl.setColorAt(0, QColor(40, 40, 44));
    vinyl.setColorAt(1, QColor(14, 14, 16));
    p.setPen(Qt::NoPen);
    p.setBrush(vinyl);
    p.drawEllipse(QPointF(0, 0), d / 2, d / 2);
    p.setPen(QPen(QColor(255, 255, 255, 28), std::max(0.5, d / 48)));
    p.setBrush(Qt::NoBrush);
    for (double r : {0.42, 0.36, 0.30}) p.drawEllipse(QPointF(0, 0), d * r, d * r);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 96, 64));
    p.drawEllipse(QPointF(0, 0), d * 0.18, d * 0.18);
    p.setBrush(QColor(255, 255, 255, 60));
    p.drawRect(QRectF(-d * 0.02, -d * 0.18, d * 0.04, d * 0.12));
    p.setBrush(Qt::black);
    p.drawEllipse(QPointF(0, 0), d * 0.04, d * 0.04);
}

}  // namespace pellora
