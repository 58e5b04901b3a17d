/*
 * Turns design points into pixels and fonts, supplies the colours, and paints symbols as vector
 * shapes. Font sizes go through px, so they round alike at a given scale. The palette functions
 * change a copy of a widget's palette and set it back, which leaves the roles they don't name as
 * they were. drawSymbol picks a shape by name and places its points as fractions of a square, so
 * that one set of numbers serves every size.
 */
#include "ui/Design.h"

#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace pellora::design {

// Rounds to the nearest pixel, halves away from zero: 13 points at 1.5 give 19.5 and so 20.
int px(double points, double scale) { return int(std::lround(points * scale)); }

// The cut is chosen by design points, before scaling: 16 points at scale 2 stay with plain Inter
// although they come out at 32 pixels.
QFont font(double points, QFont::Weight weight, double scale) {
    QFont f;
    // Inter keeps the widths the island's texts were laid out for (the desktop's own sans, often
    // DejaVu, runs a tenth wider); its display cut is the one for large sizes, as the system
    // font's is.
    f.setFamilies(points >= 20 ? QStringList{QStringLiteral("Inter Display"), QStringLiteral("Inter")}
                               : QStringList{QStringLiteral("Inter")});
    f.setStyleHint(QFont::SansSerif);
    // Qt takes only pixel sizes above zero, and a small scale can round to 0.
    f.setPixelSize(std::max(1, px(points, scale)));
    f.setWeight(weight);
    return f;
}

QFont monospaceFont(double points, double scale) {
    QFont f(QStringLiteral("monospace"));
    f.setStyleHint(QFont::Monospace);
    f.setFixedPitch(true);
    f.setPixelSize(std::max(1, px(points, scale)));
    return f;
}

QColor secondary() { return QColor(235, 235, 245, 153); }
// Expects 0 to 1; 0.5 gives 127.5 and rounds to an alpha of 128.
QColor white(double opacity) { return QColor(255, 255, 255, int(std::lround(opacity * 255))); }
QColor accent() { return QColor(10, 132, 255); }
QColor red() { return QColor(255, 69, 58); }
QColor green() { return QColor(48, 209, 88); }
QColor orange() { return QColor(255, 159, 10); }

void applyDarkPalette(QWidget* w) {
    QPalette p = w->palette();
    // All three groups get the same colours, so the look doesn't change when the window loses
    // activation or a widget is disabled.
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        p.setColor(group, QPalette::Window, Qt::transparent);
        p.setColor(group, QPalette::Base, Qt::transparent);
        p.setColor(group, QPalette::Button, Qt::transparent);
        p.setColor(group, QPalette::WindowText, Qt::white);
        p.setColor(group, QPalette::Text, Qt::white);
        p.setColor(group, QPalette::ButtonText, Qt::white);
        p.setColor(group, QPalette::PlaceholderText, secondary());
        p.setColor(group, QPalette::Highlight, accent());
        p.setColor(group, QPalette::HighlightedText, Qt::white);
        p.setColor(group, QPalette::Link, accent());
    }
    w->setPalette(p);
}

void setTextColor(QWidget* w, const QColor& c) {
    QPalette p = w->palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        // Which role supplies the text depends on the kind of widget, so all three are set.
        p.setColor(group, QPalette::WindowText, c);
        p.setColor(group, QPalette::Text, c);
        p.setColor(group, QPalette::ButtonText, c);
    }
    w->setPalette(p);
}

// Saves the painter's state and restores it at the end, since the branches change pen, brush and
// font. An unknown name falls through to the application tile, which uses its own greys and
// ignores `color`.
void drawSymbol(QPainter& p, const QString& name, const QRectF& box, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The largest centred square that fits: a box of 40 by 20 gives a side of 20, starting 10 in
    // from the left.
    const double s = std::min(box.width(), box.height());
    const QRectF r(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    // One twelfth of the side, but at least a pixel: 2 at a side of 24, 1 at anything up to 12.
    const double lw = std::max(1.0, s / 12);
    QPen pen(color, lw, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // Maps fractions of the square to painter coordinates; (0, 0) is its top left and (1, 1) its
    // bottom right.
    auto at = [&](double x, double y) { return QPointF(r.left() + x * s, r.top() + y * s); };

    if (name == "sparkle.magnifyingglass" || name == "magnifyingglass") {
        p.drawEllipse(QRectF(at(0.08, 0.08), at(0.68, 0.68)));
        p.drawLine(at(0.62, 0.62), at(0.92, 0.92));
        if (name.startsWith("sparkle")) {
            QPainterPath star;
            const QPointF c = at(0.38, 0.38);
            // The tips lie `a` from the centre; control points only `b` away on each axis pull the
            // sides inwards. At a side of 100 that is 17 against 4.
            const double a = s * 0.17, b = s * 0.04;
            star.moveTo(c.x(), c.y() - a);
            star.quadTo(c.x() + b, c.y() - b, c.x() + a, c.y());
            star.quadTo(c.x() + b, c.y() + b, c.x(), c.y() + a);
            star.quadTo(c.x() - b, c.y() + b, c.x() - a, c.y());
            star.quadTo(c.x() - b, c.y() - b, c.x(), c.y() - a);
            p.setPen(Qt::NoPen);
            p.setBrush(color);
            p.drawPath(star);
        }
    } else if (name == "questionmark.bubble") {
        QPainterPath bubble;
        bubble.addRoundedRect(QRectF(at(0.05, 0.1), at(0.95, 0.75)), s * 0.15, s * 0.15);
        p.drawPath(bubble);
        p.drawLine(at(0.3, 0.75), at(0.22, 0.92));
        QFont f;
        f.setPixelSize(std::max(1, int(s * 0.5)));
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRectF(at(0.05, 0.1), at(0.95, 0.75)), Qt::AlignCenter, QStringLiteral("?"));
    } else if (name == "macwindow") {
        p.drawRoundedRect(QRectF(at(0.06, 0.16), at(0.94, 0.84)), s * 0.1, s * 0.1);
        p.drawLine(at(0.06, 0.34), at(0.94, 0.34));
    } else if (name == "doc.on.doc") {
        p.drawRoundedRect(QRectF(at(0.3, 0.06), at(0.86, 0.72)), s * 0.08, s * 0.08);
        p.drawRoundedRect(QRectF(at(0.14, 0.28), at(0.7, 0.94)), s * 0.08, s * 0.08);
    } else if (name == "checkmark") {
        QPainterPath tick;
        tick.moveTo(at(0.12, 0.52));
        tick.lineTo(at(0.4, 0.8));
        tick.lineTo(at(0.9, 0.2));
        pen.setWidthF(lw * 1.4);
        p.setPen(pen);
        p.drawPath(tick);
    } else if (name == "exclamationmark.shield.fill") {
        QPainterPath shield;
        shield.moveTo(at(0.5, 0.04));
        shield.lineTo(at(0.88, 0.18));
        shield.quadTo(at(0.88, 0.78), at(0.5, 0.96));
        shield.quadTo(at(0.12, 0.78), at(0.12, 0.18));
        shield.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(shield);
        p.setPen(QPen(Qt::black, lw * 1.3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(at(0.5, 0.26), at(0.5, 0.58));
        // The round cap turns the point into a dot as wide as the pen.
        p.drawPoint(at(0.5, 0.74));
    } else if (name == "gearshape") {
        p.drawEllipse(QRectF(at(0.3, 0.3), at(0.7, 0.7)));
        // Eight teeth, 45 degrees apart. They start at 0.28 of the side and the ring has radius
        // 0.2; half a pen width (about 0.04) from each closes the gap.
        for (int i = 0; i < 8; ++i) {
            const double a = i * M_PI / 4;
            const QPointF c = at(0.5, 0.5);
            p.drawLine(QPointF(c.x() + std::cos(a) * s * 0.28, c.y() + std::sin(a) * s * 0.28),
                       QPointF(c.x() + std::cos(a) * s * 0.44, c.y() + std::sin(a) * s * 0.44));
        }
    } else if (name == "exclamationmark.triangle.fill") {
        QPainterPath triangle;
        triangle.moveTo(at(0.5, 0.06));
        triangle.lineTo(at(0.96, 0.9));
        triangle.lineTo(at(0.04, 0.9));
        triangle.closeSubpath();
        p.setPen(QPen(color, lw, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(color);
        p.drawPath(triangle);
        p.setPen(QPen(Qt::black, lw * 1.3, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(at(0.5, 0.36), at(0.5, 0.6));
        p.drawPoint(at(0.5, 0.75));
    } else if (name == "checkmark.circle.fill" || name == "arrow.up.circle.fill") {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawEllipse(r.adjusted(s * 0.04, s * 0.04, -s * 0.04, -s * 0.04));
        QPen mark(Qt::white, lw * 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(mark);
        p.setBrush(Qt::NoBrush);
        QPainterPath path;
        if (name.startsWith("checkmark")) {
            path.moveTo(at(0.28, 0.52));
            path.lineTo(at(0.44, 0.68));
            path.lineTo(at(0.72, 0.34));
        } else {
            path.moveTo(at(0.5, 0.74));
            path.lineTo(at(0.5, 0.28));
            // moveTo starts a second stroke, so no line joins the end of the shaft to the head.
            path.moveTo(at(0.32, 0.45));
            path.lineTo(at(0.5, 0.27));
            path.lineTo(at(0.68, 0.45));
        }
        p.drawPath(path);
    } else {  // "app": a generic application tile
        QLinearGradient g(r.topLeft(), r.bottomLeft());
        g.setColorAt(0, QColor(120, 130, 150));
        g.setColorAt(1, QColor(70, 78, 95));
        p.setPen(Qt::NoPen);
        p.setBrush(g);
        p.drawRoundedRect(r.adjusted(s * 0.06, s * 0.06, -s * 0.06, -s * 0.06), s * 0.22, s * 0.22);
        p.setPen(QPen(QColor(235, 235, 245), lw));
        p.drawRoundedRect(QRectF(at(0.28, 0.3), at(0.72, 0.7)), s * 0.05, s * 0.05);
    }
    p.restore();
}

}  // namespace pellora::design
