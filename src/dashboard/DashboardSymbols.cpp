#include "dashboard/DashboardSymbols.h"

#include "ui/Design.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace pellora::dashboard_symbols {

void draw(QPainter& p, const QString& name, const QRectF& box, const QColor& color) {
    const double s = std::min(box.width(), box.height());
    const QRectF r(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    auto at = [&](double x, double y) { return QPointF(r.left() + x * s, r.top() + y * s); };
    const double lw = std::max(1.0, s / 11);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, lw, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    auto fill = [&](const QPainterPath& path) {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        p.drawPath(path);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
    };
    auto triangle = [&](double x0, double x1, double top, double bottom) {
        QPainterPath t;
        t.moveTo(at(x0, top));
        t.lineTo(at(x1, (top + bottom) / 2));
        t.lineTo(at(x0, bottom));
        t.closeSubpath();
        fill(t);
    };

    if (name == "play.fill") {
        triangle(0.2, 0.88, 0.1, 0.9);
    } else if (name == "pause.fill") {
        QPainterPath bars;
        bars.addRoundedRect(QRectF(at(0.2, 0.1), at(0.42, 0.9)), s * 0.05, s * 0.05);
        bars.addRoundedRect(QRectF(at(0.58, 0.1), at(0.8, 0.9)), s * 0.05, s * 0.05);
        fill(bars);
    } else if (name == "forward.fill") {
        triangle(0.02, 0.5, 0.2, 0.8);
        triangle(0.5, 0.98, 0.2, 0.8);
    } else if (name == "backward.fill") {
        triangle(0.98, 0.5, 0.2, 0.8);
        triangle(0.5, 0.02, 0.2, 0.8);
    } else if (name == "waveform") {
        const double heights[] = {0.3, 0.6, 0.9, 0.5, 0.75, 0.35};
        for (int i = 0; i < 6; ++i) {
            const double x = 0.12 + i * 0.152, h = heights[i];
            p.drawLine(at(x, 0.5 - h / 2), at(x, 0.5 + h / 2));
        }
    } else if (name == "music.note" || name == "music.note.list") {
        const bool list = name.endsWith("list");
        const double x = list ? 0.62 : 0.52;
        p.drawLine(at(x, 0.78), at(x, 0.12));
        p.drawLine(at(x, 0.12), at(x + 0.26, 0.26));
        QPainterPath head;
        head.addEllipse(QRectF(at(x - 0.26, 0.64), at(x + 0.02, 0.9)));
        fill(head);
        if (list) {
            p.drawLine(at(0.06, 0.2), at(0.44, 0.2));
            p.drawLine(at(0.06, 0.4), at(0.44, 0.4));
            p.drawLine(at(0.06, 0.6), at(0.3, 0.6));
        }
    } else if (name == "link") {
        p.save();
        p.translate(r.center());
        p.rotate(-45);
        p.drawRoundedRect(QRectF(-s * 0.46, -s * 0.15, s * 0.52, s * 0.3), s * 0.15, s * 0.15);
        p.drawRoundedRect(QRectF(-s * 0.06, -s * 0.15, s * 0.52, s * 0.3), s * 0.15, s * 0.15);
        p.restore();
    } else if (name == "square.stack.fill") {
        p.drawLine(at(0.22, 0.16), at(0.78, 0.16));
        p.drawLine(at(0.14, 0.3), at(0.86, 0.3));
        QPainterPath front;
        front.addRoundedRect(QRectF(at(0.06, 0.42), at(0.94, 0.92)), s * 0.1, s * 0.1);
        fill(front);
    } else if (name == "tray.full" || name == "tray.and.arrow.down") {
        QPainterPath tray;
        tray.moveTo(at(0.06, 0.56));
        tray.lineTo(at(0.32, 0.56));
        tray.quadTo(at(0.5, 0.74), at(0.68, 0.56));
        tray.lineTo(at(0.94, 0.56));
        tray.lineTo(at(0.94, 0.9));
        tray.lineTo(at(0.06, 0.9));
        tray.closeSubpath();
        p.drawPath(tray);
        if (name == "tray.full") {
            p.drawLine(at(0.22, 0.24), at(0.78, 0.24));
            p.drawLine(at(0.16, 0.4), at(0.84, 0.4));
        } else {
            p.drawLine(at(0.5, 0.06), at(0.5, 0.48));
            p.drawLine(at(0.34, 0.33), at(0.5, 0.49));
            p.drawLine(at(0.66, 0.33), at(0.5, 0.49));
        }
    } else if (name == "plus") {
        p.drawLine(at(0.5, 0.12), at(0.5, 0.88));
        p.drawLine(at(0.12, 0.5), at(0.88, 0.5));
    } else if (name == "xmark") {
        p.drawLine(at(0.18, 0.18), at(0.82, 0.82));
        p.drawLine(at(0.82, 0.18), at(0.18, 0.82));
    } else if (name == "circle") {
        p.drawEllipse(r.adjusted(lw, lw, -lw, -lw));
    } else {
        design::drawSymbol(p, name, box, color);
    }
    p.restore();
}

QPixmap pixmap(const QString& name, double points, const QColor& color, double scale) {
    const int side = design::px(points, scale);
    QPixmap pm(side * 2, side * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    draw(p, name, QRectF(0, 0, side, side), color);
    return pm;
}

}  // namespace pellora::dashboard_symbols
