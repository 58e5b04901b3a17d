/*
 * Paints the task window's symbols and holds its small text widgets. draw() is the one painting
 * routine: icon() runs it on a pixmap, and view() hands it to a SymbolView as a function pointer.
 * The colour helpers work from a widget's own palette, so they follow light and dark themes. Chip
 * uses readable() for its text and paints its capsule beneath it, while ElidedLabel recuts its
 * text whenever the text or its width changes.
 */
#include "tasks/TaskGlyphs.h"

#include "ui/Design.h"
#include "ui/SymbolView.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <algorithm>

namespace pellora::task_glyphs {

void draw(QPainter& p, const QString& name, const QRectF& box, const QColor& color) {
    const double s = std::min(box.width(), box.height());
    // The largest square that fits, centred in the box, so symbols keep their shape: a box of 30
    // by 20 gives a side of 20, starting 5 from the left.
    const QRectF r(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    // Maps unit coordinates to the square, (0, 0) being top left and (1, 1) bottom right, so the
    // shapes below scale with the side.
    auto at = [&](double x, double y) { return QPointF(r.left() + x * s, r.top() + y * s); };
    const double lw = std::max(1.0, s / 12);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, lw, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    if (name == QLatin1String("checklist")) {
        p.setPen(pen);
        for (int i = 0; i < 3; ++i) {
            // The rows lie at 0.2, 0.5 and 0.8 of the height.
            const double y = 0.2 + i * 0.3;
            QPainterPath tick;
            tick.moveTo(at(0.06, y));
            tick.lineTo(at(0.14, y + 0.08));
            tick.lineTo(at(0.28, y - 0.08));
            p.drawPath(tick);
            p.drawLine(at(0.42, y), at(0.94, y));
        }
    } else if (name == QLatin1String("xmark.circle.fill")) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(r.adjusted(s * 0.04, s * 0.04, -s * 0.04, -s * 0.04));
        p.setPen(QPen(Qt::white, lw * 1.4, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(at(0.34, 0.34), at(0.66, 0.66));
        p.drawLine(at(0.66, 0.34), at(0.34, 0.66));
    } else if (name == QLatin1String("minus.circle")) {
        p.setPen(pen);
        p.drawEllipse(r.adjusted(s * 0.08, s * 0.08, -s * 0.08, -s * 0.08));
        p.drawLine(at(0.3, 0.5), at(0.7, 0.5));
    } else if (name == QLatin1String("text.bubble")) {
        p.setPen(pen);
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(at(0.06, 0.12), at(0.94, 0.74)), s * 0.16, s * 0.16);
        p.drawPath(bubble);
        p.drawLine(at(0.28, 0.74), at(0.2, 0.92));
        p.drawLine(at(0.26, 0.36), at(0.74, 0.36));
        p.drawLine(at(0.26, 0.52), at(0.6, 0.52));
    } else {
        design::drawSymbol(p, name, r, color);
    }
    p.restore();
}

QIcon icon(const QString& name, const QColor& color, int side) {
    const qreal ratio = 2;
    // Twice the pixels for sharp high-density screens: side 16 makes a 32 by 32 pixmap, which the
    // ratio lets draw() still address as 16 by 16.
    QPixmap pixmap(QSize(side, side) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    draw(p, name, QRectF(0, 0, side, side), color);
    // Painting must end before the pixmap is handed on to the icon.
    p.end();
    return QIcon(pixmap);
}

QColor secondary(const QWidget* w) {
    QColor c = w->palette().color(QPalette::WindowText);
    c.setAlphaF(0.6f);
    return c;
}

QColor readable(const QColor& color, const QWidget* w) {
    // darker(135) divides the colour's HSV value by 1.35, so 255 falls to about 189. On a dark
    // window the colour stays as it is.
    return w->palette().color(QPalette::Window).lightnessF() > 0.5 ? color.darker(135) : color;
}

QFont sized(int px, QFont::Weight weight) { return design::font(px, weight, 1); }

void setColor(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        p.setColor(QPalette::Active, role, c);
        p.setColor(QPalette::Inactive, role, c);
    }
    w->setPalette(p);
}

SymbolView* view(const QString& name, const QColor& color, int side, QWidget* parent) {
    return new SymbolView(name, color, &draw, side, parent);
}

}  // namespace pellora::task_glyphs

namespace pellora {

Chip::Chip(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setContentsMargins(8, 3, 8, 3);
    setAlignment(Qt::AlignCenter);
}

void Chip::set(const QString& text, const QColor& color) {
    m_color = color;
    setText(text);
    QPalette p = palette();
    p.setColor(QPalette::WindowText, task_glyphs::readable(color, this));
    setPalette(p);
    // Asks for a repaint even when the text is unchanged, because the capsule is painted from
    // m_color.
    update();
}

// The capsule goes first so that the text lands on top. The inner block destroys its painter
// before QLabel opens another on the same widget, as two may not be active at once.
void Chip::paintEvent(QPaintEvent* e) {
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = m_color;
        fill.setAlphaF(0.14f);
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        p.drawRoundedRect(r, r.height() / 2, r.height() / 2);
    }
    QLabel::paintEvent(e);
}

ElidedLabel::ElidedLabel(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // Ignored makes layouts disregard the text's width; together with the minimum width of 0, a
    // long line can't push the window wider.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
}

void ElidedLabel::setFullText(const QString& text) {
    m_full = text;
    elide();
}

QSize ElidedLabel::minimumSizeHint() const { return QSize(0, QLabel::minimumSizeHint().height()); }

void ElidedLabel::resizeEvent(QResizeEvent* e) {
    QLabel::resizeEvent(e);
    elide();
}

void ElidedLabel::elide() {
    // Only the first line: a log line with breaks still reads as one line here.
    const QString line = m_full.section(u'\n', 0, 0);
    const QString shown = fontMetrics().elidedText(line, Qt::ElideRight, std::max(0, contentsRect().width()));
    // Setting a label's text can trigger a new layout and so another resize, so an unchanged text
    // is not set again.
    if (shown != text()) setText(shown);
    // The tooltip carries the full text when the width cut it or when later lines were left out.
    setToolTip(shown == m_full ? QString() : m_full);
}

}  // namespace pellora
