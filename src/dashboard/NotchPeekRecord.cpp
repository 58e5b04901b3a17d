#include "dashboard/NotchPeekRecord.h"

#include "dashboard/NowPlaying.h"
#include "dashboard/VinylRecord.h"

#include <QPainter>

#include <cmath>

namespace pellora {

NotchPeekRecord::NotchPeekRecord(NowPlaying& player, double size, QWidget* parent)
    : QWidget(parent), m_player(player), m_size(size), m_spin(new SpinningRecord(this)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(QStringLiteral("Now playing record"));
    connect(&m_player, &NowPlaying::trackChanged, this, &NotchPeekRecord::follow);
    connect(&m_player, &NowPlaying::artworkChanged, this, [this] {
        m_frames.clear();
        update();
    });
    setRecordSize(size);
    follow();
}

void NotchPeekRecord::setRecordSize(double size) {
    m_size = size;
    m_frames.clear();
    const int side = int(std::ceil(size));
    setFixedSize(side, side);
    update();
}

void NotchPeekRecord::follow() { m_spin->setPlaying(m_player.track() && m_player.track()->playing); }

void NotchPeekRecord::showEvent(QShowEvent*) { m_spin->setShown(true); }
void NotchPeekRecord::hideEvent(QHideEvent*) { m_spin->setShown(false); }

void NotchPeekRecord::paintEvent(QPaintEvent*) {
    const VinylRecord record{m_player.artwork(), m_size, 0.6, true};
    const QPointF centre(width() / 2.0, height() / 2.0);
    const double ratio = devicePixelRatioF();
    const QPixmap* frame = m_frames.at(m_spin->angle(), (QSizeF(size()) * ratio).toSize(), ratio, false,
                                       [&](QPainter& p, double angle) { record.paint(p, centre, 1.0, angle); });
    QPainter p(this);
    if (frame) p.drawPixmap(0, 0, *frame);
    else record.paint(p, centre, 1.0, m_spin->angle());
}

}  // namespace pellora
