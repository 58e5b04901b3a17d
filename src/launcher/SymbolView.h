#pragma once

#include <QColor>
#include <QWidget>

namespace pellora {

// One of the island's symbols (design::drawSymbol) at a fixed size.
class SymbolView : public QWidget {
    Q_OBJECT
public:
    SymbolView(QString name, QColor color, QWidget* parent = nullptr);

    void setSymbol(const QString& name, const QColor& color);
    void setSide(int px);
    const QString& symbol() const { return m_name; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_name;
    QColor m_color;
};

}  // namespace pellora
