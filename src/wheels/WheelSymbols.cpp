#include "wheels/WheelSymbols.h"

#include "ui/Design.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <functional>
#include <map>

namespace pellora::wheel_symbols {

namespace {

// A symbol drawn in a unit square: `at` maps (0…1, 0…1) into the box, `s` is its side.
struct Pen {
    QPainter& p;
    QRectF r;
    double s;
    double lw;
    QColor color;

    QPointF at(double x, double y) const { return {r.left() + x * s, r.top() + y * s}; }
    QRectF box(double x0, double y0, double x1, double y1) const { return {at(x0, y0), at(x1, y1)}; }
    void fill() const {
        p.setPen(Qt::NoPen);
        p.setBrush(color);
    }
    void stroke(double width = 1) const {
        p.setPen(QPen(color, lw * width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
    }
    void page(double x0, double y0, double x1, double y1) const {
        // A sheet with a folded corner.
        const double fold = (x1 - x0) * 0.3;
        QPainterPath path;
        path.moveTo(at(x0, y0));
        path.lineTo(at(x1 - fold, y0));
        path.lineTo(at(x1, y0 + fold));
        path.lineTo(at(x1, y1));
        path.lineTo(at(x0, y1));
        path.closeSubpath();
        p.drawPath(path);
        p.drawPolyline(QPolygonF{at(x1 - fold, y0), at(x1 - fold, y0 + fold), at(x1, y0 + fold)});
    }
    void lines(double x0, double x1, std::initializer_list<double> ys) const {
        for (double y : ys) p.drawLine(at(x0, y), at(x1, y));
    }
    void arrow(QPointF from, QPointF to, double head) const {
        p.drawLine(from, to);
        const double a = std::atan2(to.y() - from.y(), to.x() - from.x());
        for (double side : {2.5, -2.5})
            p.drawLine(to, QPointF(to.x() + std::cos(a + side) * head, to.y() + std::sin(a + side) * head));
    }
};

using Draw = std::function<void(const Pen&)>;

const std::map<QString, Draw>& symbols() {
    static const std::map<QString, Draw> table = {
        {"photo",
         [](const Pen& d) {
             d.stroke();
             d.p.drawRoundedRect(d.box(0.06, 0.16, 0.94, 0.84), d.s * 0.08, d.s * 0.08);
             d.fill();
             d.p.drawEllipse(d.box(0.62, 0.26, 0.78, 0.42));
             QPainterPath hills;
             hills.moveTo(d.at(0.12, 0.78));
             hills.lineTo(d.at(0.38, 0.46));
             hills.lineTo(d.at(0.56, 0.66));
             hills.lineTo(d.at(0.68, 0.54));
             hills.lineTo(d.at(0.88, 0.78));
             hills.closeSubpath();
             d.p.drawPath(hills);
         }},
        {"doc",
         [](const Pen& d) {
             d.stroke();
             d.page(0.2, 0.06, 0.8, 0.94);
         }},
        {"doc.text",
         [](const Pen& d) {
             d.stroke();
             d.page(0.2, 0.06, 0.8, 0.94);
             d.lines(0.32, 0.68, {0.46, 0.6, 0.74});
         }},
        {"doc.richtext",
         [](const Pen& d) {
             d.stroke();
             d.page(0.2, 0.06, 0.8, 0.94);
             d.lines(0.32, 0.68, {0.68, 0.8});
             d.fill();
             d.p.drawRect(d.box(0.32, 0.36, 0.5, 0.54));
         }},
        {"tablecells",
         [](const Pen& d) {
             d.stroke();
             d.p.drawRoundedRect(d.box(0.08, 0.16, 0.92, 0.84), d.s * 0.06, d.s * 0.06);
             d.lines(0.08, 0.92, {0.38, 0.61});
             d.p.drawLine(d.at(0.36, 0.16), d.at(0.36, 0.84));
             d.p.drawLine(d.at(0.64, 0.16), d.at(0.64, 0.84));
         }},
        {"rectangle.on.rectangle",
         [](const Pen& d) {
             d.stroke();
             d.p.drawRoundedRect(d.box(0.06, 0.34, 0.72, 0.86), d.s * 0.06, d.s * 0.06);
             d.p.drawPolyline(QPolygonF{d.at(0.26, 0.34), d.at(0.26, 0.14), d.at(0.94, 0.14), d.at(0.94, 0.66),
                                        d.at(0.72, 0.66)});
         }},
        {"curlybraces",
         [](const Pen& d) {
             d.stroke();
             for (double side : {1.0, -1.0}) {
                 const auto x = [&](double v) { return side > 0 ? v : 1 - v; };
                 QPainterPath b;
                 b.moveTo(d.at(x(0.38), 0.1));
                 b.quadTo(d.at(x(0.26), 0.1), d.at(x(0.26), 0.24));
                 b.lineTo(d.at(x(0.26), 0.4));
                 b.quadTo(d.at(x(0.26), 0.5), d.at(x(0.14), 0.5));
                 b.quadTo(d.at(x(0.26), 0.5), d.at(x(0.26), 0.6));
                 b.lineTo(d.at(x(0.26), 0.76));
                 b.quadTo(d.at(x(0.26), 0.9), d.at(x(0.38), 0.9));
                 d.p.drawPath(b);
             }
         }},
        {"book",
         [](const Pen& d) {
             d.stroke();
             QPainterPath b;
             b.moveTo(d.at(0.5, 0.26));
             b.quadTo(d.at(0.3, 0.14), d.at(0.06, 0.2));
             b.lineTo(d.at(0.06, 0.82));
             b.quadTo(d.at(0.3, 0.76), d.at(0.5, 0.88));
             b.quadTo(d.at(0.7, 0.76), d.at(0.94, 0.82));
             b.lineTo(d.at(0.94, 0.2));
             b.quadTo(d.at(0.7, 0.14), d.at(0.5, 0.26));
             b.lineTo(d.at(0.5, 0.88));
             d.p.drawPath(b);
         }},
        {"film",
         [](const Pen& d) {
             d.stroke();
             d.p.drawRoundedRect(d.box(0.12, 0.08, 0.88, 0.92), d.s * 0.06, d.s * 0.06);
             d.p.drawLine(d.at(0.3, 0.08), d.at(0.3, 0.92));
             d.p.drawLine(d.at(0.7, 0.08), d.at(0.7, 0.92));
             for (double y : {0.3, 0.5, 0.7}) {
                 d.p.drawLine(d.at(0.12, y), d.at(0.3, y));
                 d.p.drawLine(d.at(0.7, y), d.at(0.88, y));
             }
         }},
        {"waveform",
         [](const Pen& d) {
             d.stroke(1.3);
             const double heights[] = {0.16, 0.36, 0.6, 0.3, 0.72, 0.44, 0.22};
             for (int i = 0; i < 7; ++i) {
                 const double x = 0.14 + i * 0.12, h = heights[i] / 2;
                 d.p.drawLine(d.at(x, 0.5 - h), d.at(x, 0.5 + h));
             }
         }},
        {"captions.bubble",
         [](const Pen& d) {
             d.stroke();
             QPainterPath b;
             b.addRoundedRect(d.box(0.06, 0.12, 0.94, 0.72), d.s * 0.12, d.s * 0.12);
             d.p.drawPath(b);
             d.p.drawPolyline(QPolygonF{d.at(0.26, 0.72), d.at(0.2, 0.9), d.at(0.42, 0.72)});
             d.lines(0.2, 0.44, {0.36});
             d.lines(0.52, 0.8, {0.36});
             d.lines(0.2, 0.62, {0.52});
             d.lines(0.7, 0.8, {0.52});
         }},
        {"archivebox",
         [](const Pen& d) {
             d.stroke();
             d.p.drawRoundedRect(d.box(0.06, 0.14, 0.94, 0.34), d.s * 0.04, d.s * 0.04);
             d.p.drawPolyline(QPolygonF{d.at(0.12, 0.34), d.at(0.12, 0.88), d.at(0.88, 0.88), d.at(0.88, 0.34)});
             d.lines(0.38, 0.62, {0.5});
         }},
        {"arrow.up.bin",
         [](const Pen& d) {
             d.stroke();
             d.p.drawPolyline(QPolygonF{d.at(0.1, 0.5), d.at(0.1, 0.9), d.at(0.9, 0.9), d.at(0.9, 0.5)});
             d.arrow(d.at(0.5, 0.74), d.at(0.5, 0.1), d.s * 0.2);
         }},
        {"cube",
         [](const Pen& d) {
             d.stroke();
             d.p.drawPolygon(QPolygonF{d.at(0.5, 0.06), d.at(0.9, 0.27), d.at(0.9, 0.73), d.at(0.5, 0.94),
                                       d.at(0.1, 0.73), d.at(0.1, 0.27)});
             d.p.drawPolyline(QPolygonF{d.at(0.1, 0.27), d.at(0.5, 0.48), d.at(0.9, 0.27)});
             d.p.drawLine(d.at(0.5, 0.48), d.at(0.5, 0.94));
         }},
        {"plus.circle.fill",
         [](const Pen& d) {
             d.fill();
             d.p.drawEllipse(d.box(0.04, 0.04, 0.96, 0.96));
             d.p.setPen(QPen(Qt::black, d.lw * 1.5, Qt::SolidLine, Qt::RoundCap));
             d.p.drawLine(d.at(0.5, 0.28), d.at(0.5, 0.72));
             d.p.drawLine(d.at(0.28, 0.5), d.at(0.72, 0.5));
         }},
        {"arrow.down.right.and.arrow.up.left",
         [](const Pen& d) {
             d.stroke();
             d.arrow(d.at(0.1, 0.1), d.at(0.44, 0.44), d.s * 0.18);
             d.arrow(d.at(0.9, 0.9), d.at(0.56, 0.56), d.s * 0.18);
         }},
        {"circle.lefthalf.filled",
         [](const Pen& d) {
             d.stroke();
             const QRectF c = d.box(0.08, 0.08, 0.92, 0.92);
             d.p.drawEllipse(c);
             d.fill();
             d.p.drawPie(c, 90 * 16, 180 * 16);
         }},
        {"square.split.2x1",
         [](const Pen& d) {
             d.stroke();
             d.p.drawRoundedRect(d.box(0.06, 0.16, 0.94, 0.84), d.s * 0.08, d.s * 0.08);
             d.p.drawLine(d.at(0.5, 0.16), d.at(0.5, 0.84));
         }},
        {"square.and.arrow.up",
         [](const Pen& d) {
             d.stroke();
             d.p.drawPolyline(QPolygonF{d.at(0.34, 0.4), d.at(0.16, 0.4), d.at(0.16, 0.94), d.at(0.84, 0.94),
                                        d.at(0.84, 0.4), d.at(0.66, 0.4)});
             d.arrow(d.at(0.5, 0.66), d.at(0.5, 0.06), d.s * 0.18);
         }},
        {"tray.and.arrow.down",
         [](const Pen& d) {
             d.stroke();
             d.p.drawPolyline(QPolygonF{d.at(0.06, 0.6), d.at(0.06, 0.92), d.at(0.94, 0.92), d.at(0.94, 0.6)});
             d.p.drawPolyline(QPolygonF{d.at(0.06, 0.6), d.at(0.3, 0.6), d.at(0.36, 0.72), d.at(0.64, 0.72),
                                        d.at(0.7, 0.6), d.at(0.94, 0.6)});
             d.arrow(d.at(0.5, 0.06), d.at(0.5, 0.54), d.s * 0.18);
         }},
        {"link",
         [](const Pen& d) {
             d.stroke(1.2);
             d.p.save();
             d.p.translate(d.at(0.5, 0.5));
             d.p.rotate(-45);
             const double w = d.s * 0.44, h = d.s * 0.26;
             d.p.drawRoundedRect(QRectF(-w + d.s * 0.06, -h / 2, w, h), h / 2, h / 2);
             d.p.drawRoundedRect(QRectF(-d.s * 0.06, -h / 2, w, h), h / 2, h / 2);
             d.p.restore();
         }},
    };
    return table;
}

}  // namespace

void draw(QPainter& p, const QString& name, const QRectF& box, const QColor& color) {
    const auto& table = symbols();
    auto it = table.find(name);
    if (it == table.end()) {
        // The island's own set has the magnifying glass and the two sheets.
        if (name == QLatin1String("magnifyingglass") || name == QLatin1String("doc.on.doc")) {
            design::drawSymbol(p, name, box, color);
            return;
        }
        it = table.find(QStringLiteral("doc"));
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double s = std::min(box.width(), box.height());
    const QRectF r(box.center().x() - s / 2, box.center().y() - s / 2, s, s);
    it->second(Pen{p, r, s, std::max(1.0, s / 12), color});
    p.restore();
}

}  // namespace pellora::wheel_symbols
