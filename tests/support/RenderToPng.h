#pragma once

#include <QImage>
#include <QString>

class QWidget;

namespace pellora::testing {

// Renders a widget (and its children) as it would draw now, with transparency, into an image.
QImage renderWidget(QWidget& widget, const QColor& background = Qt::transparent);

// Writes the widget's rendering to <build folder>/review/<name>.png for a reviewer to look at,
// and returns the file's path (empty when it could not be written).
QString renderToPng(QWidget& widget, const QString& name, const QColor& background = QColor(60, 64, 72));

// Writes an image to <build folder>/review/<name>.png; its path, empty when it could not be written.
QString savePng(const QImage& image, const QString& name);

}  // namespace pellora::testing
