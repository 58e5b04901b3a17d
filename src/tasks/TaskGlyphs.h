#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QLabel>
#include <QString>
#include <QWidget>

class QPainter;
class QRectF;

namespace pellora {
class SymbolView;
}

namespace pellora::task_glyphs {

// Draws a symbol of the task window centred in `box`: "checklist", "xmark.circle.fill",
// "minus.circle", "text.bubble", and every symbol of the island (design::drawSymbol).
void draw(QPainter& p, const QString& name, const QRectF& box, const QColor& color);
QIcon icon(const QString& name, const QColor& color, int side);
// A widget showing one of these symbols at a fixed side.
SymbolView* view(const QString& name, const QColor& color, int side, QWidget* parent);

// The system font at a pixel size.
QFont sized(int px, QFont::Weight weight = QFont::Normal);
// The widget's text in this colour; a disabled widget keeps the style's disabled colour.
void setColor(QWidget* w, const QColor& c);

// The task window's secondary text colour: the window's text colour, faded.
QColor secondary(const QWidget* w);
// A state colour made dark enough to read on a light window background.
QColor readable(const QColor& color, const QWidget* w);

}  // namespace pellora::task_glyphs

namespace pellora {

// A text on a capsule filled with its colour at 14 % opacity.
class Chip : public QLabel {
    Q_OBJECT
public:
    explicit Chip(QWidget* parent = nullptr);
    void set(const QString& text, const QColor& color);
    QColor color() const { return m_color; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QColor m_color;
};

// One line of plain text, cut at the tail with an ellipsis to the width it gets.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);
    void setFullText(const QString& text);
    const QString& fullText() const { return m_full; }
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void elide();
    QString m_full;
};

}  // namespace pellora
