#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>

namespace pellora {

// A borderless button of the dashboard showing one symbol (dashboard_symbols) at `symbol`
// points, centred in a frame of `frame` points that takes clicks over its whole rectangle.
// Its accessible name is what it does.
class DashboardButton : public QAbstractButton {
    Q_OBJECT
public:
    DashboardButton(const QString& symbol, double symbolPoints, QSizeF framePoints, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    void setColor(const QColor& color);
    // The whole button's opacity (a dimmed transport).
    void setOpacity(double opacity);
    double opacity() const { return m_opacity; }
    void setScale(double scale);
    // A text after the symbol (QAbstractButton::setText), in this font.
    void setTextFont(const QFont& font);
    const QString& symbol() const { return m_symbol; }
    QColor color() const { return m_color; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_symbol;
    double m_points;
    QSizeF m_frame;
    QColor m_color = Qt::white;
    double m_opacity = 1;
    double m_scale = 1;
    QFont m_textFont;
};

}  // namespace pellora
