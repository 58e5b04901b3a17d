#pragma once

// Sizes, fonts and colours of the island. Sizes in the views are design points times the
// notch-size setting; one design point is one device-independent pixel.

#include <QColor>
#include <QFont>
#include <QString>

class QPainter;
class QRectF;
class QWidget;

namespace pellora::design {

int px(double points, double scale);
// The island's type: Inter (its display cut from 20 points up), at `points` times `scale` pixels.
QFont font(double points, QFont::Weight weight, double scale);
QFont monospaceFont(double points, double scale);

// The dark appearance's secondary label colour.
QColor secondary();
QColor white(double opacity);
QColor accent();
QColor red();
QColor green();
QColor orange();

// A dark palette for the island's widgets: white text on a transparent background.
void applyDarkPalette(QWidget* w);
// Puts the text colour into the widget's palette (labels, buttons).
void setTextColor(QWidget* w, const QColor& c);

// Draws one of the island's symbols ("sparkle.magnifyingglass", "questionmark.bubble",
// "macwindow", "doc.on.doc", "checkmark", "exclamationmark.shield.fill", "magnifyingglass",
// "gearshape", "exclamationmark.triangle.fill", "checkmark.circle.fill", "arrow.up.circle.fill",
// "app") centred in `box`.
void drawSymbol(QPainter& p, const QString& name, const QRectF& box, const QColor& color);

}  // namespace pellora::design
