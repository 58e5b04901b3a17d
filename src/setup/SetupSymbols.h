#pragma once

#include <QColor>
#include <QString>

class QPainter;
class QRectF;

namespace pellora::setup_symbols {

// Draws a symbol of the setup guide and the permissions window ("circle", "checkmark.circle.fill",
// "xmark.circle.fill", "exclamationmark.circle", "hand.wave", "accessibility",
// "slider.horizontal.3", "folder", "keyboard", "sparkles", "checkmark.seal", "circle.grid.3x3",
// "music.note"), or one of the island's, centred in `box`.
void draw(QPainter& p, const QString& name, const QRectF& box, const QColor& color);

}  // namespace pellora::setup_symbols
