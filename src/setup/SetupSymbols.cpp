#include "setup/SetupSymbols.h"

#include "ui/Design.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace pellora::setup_symbols {

namespace {

// Drawing in a unit square: at(x, y) is a point of the symbol's box, s its side.
struct Canvas {
    QPainter& p;
    QRectF r;
    double s;
    double lw;
    QColor color;

    QPointF at(double x, double y) const { return {r.left() + x * s, r.top() + y * s}; }
    QRectF box(double x0, double y0, double x1, double y1) const { return {at(x0, y0), at(x1, y1)}; }
    void stroke(double width = 1) const {
        p.setPen(QPen(color, lw * width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
    }
    void fill() const {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
    }
    // A four-pointed star centred at (x, y) with radius `a`.
    void star(double x, double y, double a) const {
        const QPointF c = at(x, y);
        const double b = a * s * 0.24, k = a * s;
        QPainterPath path;
        path.moveTo(c.x(), c.y() - k);
        path.quadTo(c.x() + b, c.y() - b, c.x() + k, c.y());
        path.quadTo(c.x() + b, c.y() + b, c.x(), c.y() + k);
        path.quadTo(c.x() - b, c.y() + b, c.x() - k, c.y());
        path.quadTo(c.x() - b, c.y() - b, c.x(), c.y() - k);
        fill();
        p.drawPath(path);
    }
    // A filled disc with a mark cut out in white.
    void disc() const {
        fill();
        p.drawEllipse(box(0.06, 0.06, 0.94, 0.94));
        p.setPen(QPen(Qt::white, lw * 1.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
    }
};

void drawCheckmark(const Canvas& c) {
    QPainterPath path;
    path.moveTo(c.at(0.3, 0.52));
    path.lineTo(c.at(0.45, 0.66));
    path.lineTo(c.at(0.71, 0.36));
    c.p.drawPath(path);
}

void drawHand(const Canvas& c) {
    // Four fingers and a thumb over a palm, tilted as in a wave, with two motion lines.
    c.p.save();
    c.p.translate(c.at(0.52, 0.56));
    c.p.rotate(-18);
    c.p.translate(-c.at(0.52, 0.56));
    c.stroke(1);
    QPainterPath palm;
    palm.addRoundedRect(c.box(0.3, 0.46, 0.72, 0.9), c.s * 0.16, c.s * 0.16);
    c.p.drawPath(palm);
    const double tops[] = {0.2, 0.13, 0.16, 0.26};
    for (int i = 0; i < 4; ++i) {
        const double x = 0.35 + i * 0.1;
        c.p.drawLine(c.at(x, 0.5), c.at(x, tops[i]));
    }
    c.p.drawLine(c.at(0.31, 0.64), c.at(0.16, 0.48));
    c.p.restore();
    c.stroke(0.9);
    c.p.drawArc(c.box(0.72, 0.06, 0.96, 0.3), 0 * 16, 90 * 16);
    c.p.drawArc(c.box(0.04, 0.7, 0.28, 0.94), 180 * 16, 90 * 16);
}

void drawAccessibility(const Canvas& c) {
    // The accessibility figure: a head over outstretched arms and two legs, inside a ring.
    c.stroke(1);
    c.p.drawEllipse(c.box(0.06, 0.06, 0.94, 0.94));
    c.fill();
    c.p.drawEllipse(QPointF(c.at(0.5, 0.27)), c.s * 0.07, c.s * 0.07);
    c.stroke(1.1);
    c.p.drawLine(c.at(0.26, 0.4), c.at(0.74, 0.4));
    c.p.drawLine(c.at(0.5, 0.4), c.at(0.5, 0.58));
    c.p.drawLine(c.at(0.5, 0.58), c.at(0.38, 0.78));
    c.p.drawLine(c.at(0.5, 0.58), c.at(0.62, 0.78));
}

void drawSliders(const Canvas& c) {
    c.stroke(1);
    const double knobs[] = {0.66, 0.32, 0.56};
    for (int i = 0; i < 3; ++i) {
        const double y = 0.24 + i * 0.26;
        c.p.drawLine(c.at(0.1, y), c.at(0.9, y));
        c.fill();
        c.p.drawEllipse(QPointF(c.at(knobs[i], y)), c.s * 0.085, c.s * 0.085);
        c.stroke(1);
    }
}

void drawFolder(const Canvas& c) {
    c.stroke(1);
    QPainterPath path;
    path.moveTo(c.at(0.08, 0.3));
    path.lineTo(c.at(0.08, 0.22));
    path.lineTo(c.at(0.36, 0.22));
    path.lineTo(c.at(0.44, 0.3));
    path.lineTo(c.at(0.92, 0.3));
    path.lineTo(c.at(0.92, 0.8));
    path.lineTo(c.at(0.08, 0.8));
    path.closeSubpath();
    c.p.drawPath(path);
    c.p.drawLine(c.at(0.08, 0.4), c.at(0.92, 0.4));
}

void drawKeyboard(const Canvas& c) {
    c.stroke(1);
    QPainterPath body;
    body.addRoundedRect(c.box(0.04, 0.24, 0.96, 0.78), c.s * 0.08, c.s * 0.08);
    c.p.drawPath(body);
    c.fill();
    const double k = c.s * 0.045;
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < 6; ++i) c.p.drawEllipse(QPointF(c.at(0.18 + i * 0.128, 0.37 + row * 0.14)), k, k);
    c.stroke(1.2);
    c.p.drawLine(c.at(0.3, 0.66), c.at(0.7, 0.66));
}

void drawSparkles(const Canvas& c) {
    c.star(0.42, 0.54, 0.34);
    c.star(0.78, 0.22, 0.15);
    c.star(0.8, 0.8, 0.11);
}

void drawSeal(const Canvas& c) {
    // A rosette of twelve bumps with a check inside.
    QPainterPath seal;
    const QPointF centre = c.at(0.5, 0.5);
    const int n = 24;
    for (int i = 0; i <= n; ++i) {
        const double a = i * 2 * M_PI / n - M_PI / 2;
        const double radius = c.s * (i % 2 == 0 ? 0.44 : 0.38);
        const QPointF pt(centre.x() + std::cos(a) * radius, centre.y() + std::sin(a) * radius);
        if (i == 0) seal.moveTo(pt);
        else seal.lineTo(pt);
    }
    c.stroke(1);
    c.p.drawPath(seal);
    drawCheckmark(c);
}

void drawGrid(const Canvas& c) {
    c.stroke(1);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            c.p.drawEllipse(QPointF(c.at(0.2 + col * 0.3, 0.2 + row * 0.3)), c.s * 0.1, c.s * 0.1);
}

void drawNote(const Canvas& c) {
    c.fill();
    c.p.drawEllipse(QPointF(c.at(0.34, 0.76)), c.s * 0.14, c.s * 0.105);
    c.stroke(1.1);
    c.p.drawLine(c.at(0.47, 0.74), c.at(0.47, 0.14));
    QPainterPath flag;
    flag.moveTo(c.at(0.47, 0.14));
    flag.cubicTo(c.at(0.56, 0.28), c.at(0.78, 0.3), c.at(0.7, 0.52));
    c.p.drawPath(flag);
}

}  // namespace

void draw(QPainter& p, const QString& name, const QRectF& box, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double s = std::min(box.width(), box.height());
    const QRectF r(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    const Canvas c{p, r, s, std::max(1.2, s / 12), color};

    if (name == QLatin1String("circle")) {
        c.stroke(1);
        p.drawEllipse(c.box(0.08, 0.08, 0.92, 0.92));
    } else if (name == QLatin1String("checkmark.circle.fill")) {
        c.disc();
        drawCheckmark(c);
    } else if (name == QLatin1String("xmark.circle.fill")) {
        c.disc();
        p.drawLine(c.at(0.34, 0.34), c.at(0.66, 0.66));
        p.drawLine(c.at(0.66, 0.34), c.at(0.34, 0.66));
    } else if (name == QLatin1String("exclamationmark.circle")) {
        c.stroke(1);
        p.drawEllipse(c.box(0.08, 0.08, 0.92, 0.92));
        c.stroke(1.3);
        p.drawLine(c.at(0.5, 0.27), c.at(0.5, 0.56));
        c.fill();
        p.drawEllipse(QPointF(c.at(0.5, 0.72)), s * 0.055, s * 0.055);
    } else if (name == QLatin1String("hand.wave")) {
        drawHand(c);
    } else if (name == QLatin1String("accessibility")) {
        drawAccessibility(c);
    } else if (name == QLatin1String("slider.horizontal.3")) {
        drawSliders(c);
    } else if (name == QLatin1String("folder")) {
        drawFolder(c);
    } else if (name == QLatin1String("keyboard")) {
        drawKeyboard(c);
    } else if (name == QLatin1String("sparkles")) {
        drawSparkles(c);
    } else if (name == QLatin1String("checkmark.seal")) {
        drawSeal(c);
    } else if (name == QLatin1String("circle.grid.3x3")) {
        drawGrid(c);
    } else if (name == QLatin1String("music.note")) {
        drawNote(c);
    } else {
        design::drawSymbol(p, name, box, color);  // the island's own ("sparkle.magnifyingglass" …)
    }
    p.restore();
}

}  // namespace pellora::setup_symbols
