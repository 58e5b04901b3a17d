#pragma once

#include <QColor>
#include <QPixmap>
#include <QString>

class QPainter;
class QRectF;

// The dashboard's symbols ("play.fill", "pause.fill", "backward.fill", "forward.fill", "waveform",
// "music.note", "music.note.list", "link", "square.stack.fill", "tray.full",
// "tray.and.arrow.down", "plus", "circle", "checkmark.circle.fill", "xmark", "magnifyingglass",
// "gearshape"), drawn centred in `box`; anything else goes to the island's own set.
namespace pellora::dashboard_symbols {

void draw(QPainter& p, const QString& name, const QRectF& box, const QColor& color);
// The symbol as a picture `points` × `scale` pixels square (drawn at twice that), for a label.
QPixmap pixmap(const QString& name, double points, const QColor& color, double scale);

}  // namespace pellora::dashboard_symbols
