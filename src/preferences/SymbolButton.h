#pragma once

#include <QAbstractButton>
#include <QIcon>

class QPainter;
class QRectF;

namespace pellora {

// Draws one of the preferences' symbols ("plus", "plus.circle", "minus.circle",
// "xmark.circle.fill", "doc.text") centred in `box`.
void drawPreferencesSymbol(QPainter& p, const QString& name, const QRectF& box, const QColor& color);
// The symbol as an icon for a text button, in the widget's text colour.
QIcon symbolIcon(const QString& name, const QWidget& for_);

// A borderless button that shows only a symbol; its accessible name says what it does and is also
// its tooltip.
class SymbolButton : public QAbstractButton {
    Q_OBJECT
public:
    SymbolButton(const QString& symbol, const QString& accessibleName, int side, QWidget* parent = nullptr);

    // The symbol's colour; the text colour when unset.
    void setColor(const QColor& c);
    void setBackdrop(const QColor& c);  // a disc behind the symbol (the remove badge)
    const QString& symbol() const { return m_symbol; }
    QSize sizeHint() const override { return {m_side, m_side}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_symbol;
    int m_side;
    QColor m_color;
    QColor m_backdrop;
};

}  // namespace pellora
