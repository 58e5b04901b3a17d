#pragma once

#include <QColor>
#include <QWidget>

class QPainter;
class QRectF;

namespace pellora {

// One symbol at a fixed size: the island's (design::drawSymbol) unless another set draws it.
class SymbolView : public QWidget {
    Q_OBJECT
public:
    using Draw = void (*)(QPainter& p, const QString& name, const QRectF& box, const QColor& color);

    SymbolView(QString name, QColor color, QWidget* parent = nullptr);
    SymbolView(QString name, QColor color, Draw draw, int side, QWidget* parent = nullptr);

    void setSymbol(const QString& name, const QColor& color);
    void setSide(int px);
    const QString& symbol() const { return m_name; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_name;
    QColor m_color;
    Draw m_draw;
};

}  // namespace pellora
