/*
 * Draws a small set of named symbols with vector strokes, so they need no image files and scale to
 * any size. Both users share drawPreferencesSymbol: symbolIcon renders it into pixmaps for
 * ordinary buttons, and SymbolButton paints it live in paintEvent. The live button therefore picks
 * up colour and state changes at each repaint, while an icon keeps the colour it was made with.
 */
#include "preferences/SymbolButton.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QWidget>

namespace pellora {

namespace {

// arm is half the length of a stroke, measured from the centre; without the vertical stroke the
// result is a minus.
void cross(QPainter& p, const QPointF& c, double arm, bool vertical) {
    p.drawLine(QPointF(c.x() - arm, c.y()), QPointF(c.x() + arm, c.y()));
    if (vertical) p.drawLine(QPointF(c.x(), c.y() - arm), QPointF(c.x(), c.y() + arm));
}

}  // namespace

// A name that matches no branch draws nothing. Painter state is saved and restored, so the
// caller's pen and brush survive.
void drawPreferencesSymbol(QPainter& p, const QString& name, const QRectF& box, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(box.width(), box.height());
    // The symbol keeps its proportions in the largest centred square: a 30 by 20 box gives a 20 by
    // 20 square, 5 in from the left.
    const QRectF sq(box.center() - QPointF(side / 2, side / 2), QSizeF(side, side));
    const QPointF c = sq.center();
    // Keeps small symbols legible: side 12 would give about 1.09 and gets 1.2, while side 24 gives
    // about 2.18.
    const double stroke = std::max(1.2, side / 11);
    QPen pen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (name == QLatin1String("plus")) {
        p.setPen(pen);
        cross(p, c, side * 0.36, true);
    } else if (name == QLatin1String("plus.circle") || name == QLatin1String("minus.circle")) {
        p.setPen(pen);
        // A pen straddles its path, so half the stroke is taken off to keep the ring inside the
        // square. The caller's brush still applies: none from symbolIcon, the backdrop's colour
        // from paintEvent when one is set.
        p.drawEllipse(sq.adjusted(stroke / 2 + 0.5, stroke / 2 + 0.5, -stroke / 2 - 0.5, -stroke / 2 - 0.5));
        cross(p, c, side * 0.22, name == QLatin1String("plus.circle"));
    } else if (name == QLatin1String("xmark.circle.fill")) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(sq.adjusted(0.5, 0.5, -0.5, -0.5));
        p.setPen(QPen(Qt::white, stroke, Qt::SolidLine, Qt::RoundCap));
        const double a = side * 0.18;
        p.drawLine(c + QPointF(-a, -a), c + QPointF(a, a));
        p.drawLine(c + QPointF(-a, a), c + QPointF(a, -a));
    } else if (name == QLatin1String("doc.text")) {
        const double w = side * 0.66, h = side * 0.86, fold = side * 0.22;
        const QRectF page(c.x() - w / 2, c.y() - h / 2, w, h);
        QPainterPath outline;
        outline.moveTo(page.topLeft());
        // The outline cuts off the top right corner; two lines drawn after it complete the fold.
        outline.lineTo(page.right() - fold, page.top());
        outline.lineTo(page.right(), page.top() + fold);
        outline.lineTo(page.bottomRight());
        outline.lineTo(page.bottomLeft());
        outline.closeSubpath();
        pen.setWidthF(stroke * 0.9);
        p.setPen(pen);
        p.drawPath(outline);
        p.drawLine(QPointF(page.right() - fold, page.top()), QPointF(page.right() - fold, page.top() + fold));
        p.drawLine(QPointF(page.right() - fold, page.top() + fold), QPointF(page.right(), page.top() + fold));
        for (int i = 0; i < 3; ++i) {
            // The text lines sit at 45, 61 and 77 percent of the page height, the last one shorter
            // like the end of a paragraph.
            const double y = page.top() + h * (0.45 + 0.16 * i);
            p.drawLine(QPointF(page.left() + w * 0.22, y), QPointF(page.right() - w * (i == 2 ? 0.4 : 0.22), y));
        }
    }
    p.restore();
}

QIcon symbolIcon(const QString& name, const QWidget& for_) {
    QIcon icon;
    const QColor color = for_.palette().color(QPalette::ButtonText);
    // The inset is an eighth of the side, so the symbol gets 12 of 16 pixels and 24 of 32.
    for (int side : {16, 32}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        const double inset = side / 8.0;
        drawPreferencesSymbol(p, name, QRectF(inset, inset, side - 2 * inset, side - 2 * inset), color);
        // Painting must end before the pixmap is handed to the icon.
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

SymbolButton::SymbolButton(const QString& symbol, const QString& accessibleName, int side, QWidget* parent)
    : QAbstractButton(parent), m_symbol(symbol), m_side(side) {
    setAccessibleName(accessibleName);
    setToolTip(accessibleName);
    // Tab can reach the button, but a click doesn't take the focus from elsewhere.
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
    setFixedSize(side, side);
}

void SymbolButton::setColor(const QColor& c) {
    m_color = c;
    update();
}

// An invalid colour removes the backdrop.
void SymbolButton::setBackdrop(const QColor& c) {
    m_backdrop = c;
    update();
}

void SymbolButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor color = m_color.isValid() ? m_color : palette().color(QPalette::ButtonText);
    // Disabled wins over pressed: opaque drops to 35 percent alpha, and only an enabled button
    // darkens.
    if (!isEnabled()) color.setAlphaF(color.alphaF() * 0.35);
    else if (isDown()) color = color.darker(140);
    const QRectF box = QRectF(rect()).adjusted(1, 1, -1, -1);
    if (m_backdrop.isValid()) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_backdrop);
        p.drawEllipse(box.adjusted(1.5, 1.5, -1.5, -1.5));
    }
    drawPreferencesSymbol(p, m_symbol, box, color);
    if (hasFocus()) {
        QColor ring = palette().color(QPalette::Highlight);
        p.setPen(QPen(ring, 1.5));
        p.setBrush(Qt::NoBrush);
        // Half the ring's 1.5 width is inset, so its outer edge meets the widget's edge without
        // being clipped.
        p.drawEllipse(QRectF(rect()).adjusted(0.75, 0.75, -0.75, -0.75));
    }
}

}  // namespace pellora
