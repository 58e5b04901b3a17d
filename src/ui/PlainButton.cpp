/*
 * Measures and paints a button made of an optional symbol and a text. The setters store a value
 * and ask for a new layout, a repaint or both. sizeHint and paintEvent use the same symbol and gap
 * sizes, so what is drawn fits the size that was asked for.
 */
#include "ui/PlainButton.h"

#include "ui/Design.h"

#include <QPainter>

namespace pellora {

namespace {
int symbolSide(const QFontMetrics& fm) { return fm.ascent(); }
// A quarter of the line height, at least 3 pixels: a height of 20 gives 5, one of 8 gives 3.
int gap(const QFontMetrics& fm) { return std::max(3, fm.height() / 4); }
}  // namespace

PlainButton::PlainButton(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setCursor(Qt::PointingHandCursor);
    // A click leaves the keyboard focus where it was.
    setFocusPolicy(Qt::NoFocus);
}

void PlainButton::setSymbol(const QString& name) {
    m_symbol = name;
    updateGeometry();
    update();
}

void PlainButton::setLabelFont(const QFont& f) {
    setFont(f);
    updateGeometry();
    update();
}

void PlainButton::setColor(const QColor& c) {
    m_color = c;
    update();
}

void PlainButton::setPadding(int horizontal, int vertical) {
    m_padH = horizontal;
    m_padV = vertical;
    updateGeometry();
}

void PlainButton::setCapsule(std::optional<QColor> fill, std::optional<QColor> outline) {
    m_fill = fill;
    m_outline = outline;
    update();
}

QSize PlainButton::sizeHint() const {
    const QFontMetrics fm(font());
    int w = fm.horizontalAdvance(text());
    if (!m_symbol.isEmpty()) w += symbolSide(fm) + (text().isEmpty() ? 0 : gap(fm));
    return {w + 2 * m_padH, fm.height() + 2 * m_padV};
}

void PlainButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Half a pixel in, so the one-pixel outline falls inside the widget and on whole pixels.
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double radius = r.height() / 2;
    if (m_fill) {
        p.setPen(Qt::NoPen);
        QColor fill = *m_fill;
        if (isDown()) fill = fill.darker(115);
        p.setBrush(fill);
        p.drawRoundedRect(r, radius, radius);
    }
    if (m_outline) {
        p.setPen(QPen(*m_outline, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, radius, radius);
    }
    const QFontMetrics fm(font());
    QColor c = m_color;
    // With no fill to darken, a press shows as fainter text and symbol.
    if (isDown() && !m_fill) c.setAlphaF(c.alphaF() * 0.6);
    // The padding is taken off again to get the bare content, which is then centred in the size
    // the layout gave.
    const QSize content = sizeHint() - QSize(2 * m_padH, 2 * m_padV);
    int x = (width() - content.width()) / 2;
    const int top = (height() - fm.height()) / 2;
    if (!m_symbol.isEmpty()) {
        const int side = symbolSide(fm);
        design::drawSymbol(p, m_symbol, QRectF(x, top + (fm.height() - side) / 2.0, side, side), c);
        x += side + (text().isEmpty() ? 0 : gap(fm));
    }
    p.setFont(font());
    p.setPen(c);
    p.drawText(QRect(x, top, width() - x, fm.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
}

}  // namespace pellora
