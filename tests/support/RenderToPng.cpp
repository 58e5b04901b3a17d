/*
 * Draws a widget into an image in memory and saves images as PNG files in the review folder.
 */
#include "support/RenderToPng.h"

#include <QDir>
#include <QLayout>
#include <QPainter>
#include <QWidget>

namespace pellora::testing {

QImage renderWidget(QWidget& widget, const QColor& background) {
    widget.ensurePolished();
    // A widget that was never shown may still have its layout pending; activating it places the
    // children before they are drawn.
    if (auto* l = widget.layout()) l->activate();
    QImage image(widget.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(background);
    QPainter p(&image);
    // DrawChildren alone leaves out the window background, so the given colour shows wherever the
    // widget paints nothing.
    widget.render(&p, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QString savePng(const QImage& image, const QString& name) {
    const QString dir = QStringLiteral(PELLORA_REVIEW_DIR);
    if (!QDir().mkpath(dir)) return {};
    const QString path = dir + '/' + name + QStringLiteral(".png");
    return image.save(path) ? path : QString();
}

QString renderToPng(QWidget& widget, const QString& name, const QColor& background) {
    return savePng(renderWidget(widget, background), name);
}

}  // namespace pellora::testing
