/*
 * Gives pixel tests two pictures of a widget, one read from the screen and one drawn by Qt, and a
 * measure of how far they differ. Both pictures are RGB32, without transparency, so they can be
 * compared directly.
 */
#include "support/OnScreen.h"

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cstdlib>

namespace pellora::testing {

QImage onScreen(const QWidget& widget) {
    const QPoint at = widget.mapTo(widget.window(), QPoint(0, 0));
    return QGuiApplication::primaryScreen()
        ->grabWindow(widget.window()->winId(), at.x(), at.y(), widget.width(), widget.height())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
}

QImage drawnOnBlack(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    p.drawImage(0, 0, widget.grab().toImage());
    return image;
}

int largestDifference(const QImage& a, const QImage& b) {
    // One more than two 8-bit channels can differ, so a size mismatch exceeds every real result.
    // For equal sizes, colours (10, 20, 30) and (12, 15, 30) give 5.
    if (a.size() != b.size()) return 256;
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    return most;
}

}  // namespace pellora::testing
