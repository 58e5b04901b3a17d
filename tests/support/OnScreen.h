#pragma once

#include <QEvent>
#include <QImage>
#include <QObject>

class QWidget;

namespace pellora::testing {

// What the X server shows in `widget`'s place: its window's own pixels, read back.
QImage onScreen(const QWidget& widget);
// What Qt draws for `widget`, on black where it leaves pixels clear.
QImage drawnOnBlack(QWidget& widget);
// The largest difference of one colour channel between two pictures (256: not the same size).
int largestDifference(const QImage& a, const QImage& b);

// Counts the paint events the widgets it is installed on receive.
struct PaintCount : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++count;
        return false;
    }
};

}  // namespace pellora::testing
