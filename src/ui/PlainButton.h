#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>

#include <optional>

namespace pellora {

// A borderless button of the island: an optional symbol and a text in one colour, optionally on a
// filled or outlined capsule. Sizes are in pixels (the caller scales them).
class PlainButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PlainButton(const QString& text, QWidget* parent = nullptr);

    void setSymbol(const QString& name);  // empty: none
    void setLabelFont(const QFont& f);
    void setColor(const QColor& c);
    void setPadding(int horizontal, int vertical);
    void setCapsule(std::optional<QColor> fill, std::optional<QColor> outline);
    const QString& symbol() const { return m_symbol; }
    QColor color() const { return m_color; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_symbol;
    QColor m_color = Qt::white;
    int m_padH = 0;
    int m_padV = 0;
    std::optional<QColor> m_fill;
    std::optional<QColor> m_outline;
};

}  // namespace pellora
