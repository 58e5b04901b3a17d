#include "dashboard/DashboardButton.h"

#include "dashboard/DashboardSymbols.h"
#include "ui/Design.h"

#include <QFontMetrics>
#include <QPainter>

namespace pellora {

DashboardButton::DashboardButton(const QString& symbol, double symbolPoints, QSizeF framePoints, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol), m_points(symbolPoints), m_frame(framePoints) {
    setCursor(Qt::ArrowCursor);
    setFocusPolicy(Qt::NoFocus);
    setScale(1);
}

void DashboardButton::setSymbol(const QString& symbol) {
    if (m_symbol == symbol) return;
    m_symbol = symbol;
    update();
}

void DashboardButton::setColor(const QColor& color) {
    m_color = color;
    update();
}

void DashboardButton::setOpacity(double opacity) {
    if (m_opacity == opacity) return;
    m_opacity = opacity;
    update();
}

void DashboardButton::setScale(double scale) {
    m_scale = scale;
    setFixedSize(sizeHint());
    update();
}

QSize DashboardButton::sizeHint() const {
    QSize size(design::px(m_frame.width(), m_scale), design::px(m_frame.height(), m_scale));
    if (!text().isEmpty()) size.rwidth() += design::px(4, m_scale) + QFontMetrics(m_textFont).horizontalAdvance(text()) + 1;
    return size;
}

void DashboardButton::setTextFont(const QFont& font) {
    m_textFont = font;
    setFixedSize(sizeHint());
    update();
}

void DashboardButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setOpacity(m_opacity);
    const double side = m_points * m_scale;
    const QRectF frame(0, 0, m_frame.width() * m_scale, height());
    QRectF box(0, 0, side, side);
    box.moveCenter(frame.center());
    QColor c = m_color;
    if (isDown()) c.setAlphaF(c.alphaF() * 0.6f);
    dashboard_symbols::draw(p, m_symbol, box, c);
    if (!text().isEmpty()) {
        p.setFont(m_textFont);
        p.setPen(c);
        p.drawText(QRectF(frame.right() + 4 * m_scale, 0, width() - frame.right(), height()), Qt::AlignLeft | Qt::AlignVCenter,
                   text());
    }
}

}  // namespace pellora
