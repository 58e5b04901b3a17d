#include "launcher/SymbolView.h"

#include "launcher/Design.h"

#include <QPainter>

namespace pellora {

SymbolView::SymbolView(QString name, QColor color, QWidget* parent)
    : QWidget(parent), m_name(std::move(name)), m_color(color) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSide(16);
}

void SymbolView::setSymbol(const QString& name, const QColor& color) {
    m_name = name;
    m_color = color;
    update();
}

void SymbolView::setSide(int px) { setFixedSize(px, px); }

void SymbolView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    design::drawSymbol(p, m_name, QRectF(rect()), m_color);
}

}  // namespace pellora
