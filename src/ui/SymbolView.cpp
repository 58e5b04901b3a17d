/*
 * Shows a symbol by calling a stored draw function with the widget's whole rectangle at each
 * paint. The short constructor hands design::drawSymbol and a side of 16 to the long one, which
 * does the setup.
 */
#include "ui/SymbolView.h"

#include "ui/Design.h"

#include <QPainter>

namespace pellora {

SymbolView::SymbolView(QString name, QColor color, QWidget* parent)
    : SymbolView(std::move(name), color, &design::drawSymbol, 16, parent) {}

SymbolView::SymbolView(QString name, QColor color, Draw draw, int side, QWidget* parent)
    : QWidget(parent), m_name(std::move(name)), m_color(color), m_draw(draw) {
    // Clicks pass through to what lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSide(side);
}

void SymbolView::setSymbol(const QString& name, const QColor& color) {
    m_name = name;
    m_color = color;
    update();
}

void SymbolView::setSide(int px) { setFixedSize(px, px); }

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    m_draw(p, m_name, QRectF(rect()), m_color);
}

}  // namespace pellora
