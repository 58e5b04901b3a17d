#pragma once

#include <QColor>
#include <QString>

class QPainter;
class QRectF;

namespace pellora::wheel_symbols {

// Draws one of the wheel's symbols (the kinds of files, the file actions, "plus.circle.fill",
// "magnifyingglass") centred in `box`; an unknown name draws a plain document.
void draw(QPainter& p, const QString& name, const QRectF& box, const QColor& color);

}  // namespace pellora::wheel_symbols
