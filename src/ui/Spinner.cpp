/*
 * Draws eight spokes and moves their brightness on by one at each timer tick, so a turn takes
 * about 8 times 80 ms. The timer runs only between the show and hide events.
 */
#include "ui/Spinner.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace pellora {

Spinner::Spinner(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

void Spinner::showEvent(QShowEvent*) {
    if (!m_timer) m_timer = startTimer(80);  // drawing only
}

void Spinner::hideEvent(QHideEvent*) {
    if (m_timer) killTimer(m_timer);
    m_timer = 0;
}

void Spinner::timerEvent(QTimerEvent*) {
    m_step = (m_step + 1) % 8;
    update();
}

void Spinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QPointF c = QRectF(rect()).center();
    const double r = std::min(width(), height()) / 2.0;
    for (int i = 0; i < 8; ++i) {
        QColor col = palette().color(QPalette::WindowText);  // white on the island
        // At step 3, spoke 3 gets 0.25 and spoke 2, with (2 + 8 - 3) % 8 = 7, full opacity; the
        // bright end moves clockwise.
        col.setAlphaF(0.25 + 0.75 * ((i + 8 - m_step) % 8) / 7.0);
        p.setPen(QPen(col, std::max(1.5, r / 4), Qt::SolidLine, Qt::RoundCap));
        const double a = i * M_PI / 4;
        p.drawLine(QPointF(c.x() + std::cos(a) * r * 0.45, c.y() + std::sin(a) * r * 0.45),
                   QPointF(c.x() + std::cos(a) * r * 0.9, c.y() + std::sin(a) * r * 0.9));
    }
}

}  // namespace pellora
