#pragma once

#include "wheels/WheelModel.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QWidget>

#include <vector>

namespace pellora {

class WheelView;

// The wheel's screen space: origin at the bottom left of the primary screen, y growing upwards.
// Pointer positions and screen frames are turned into it once, here, at the edge of the window
// system, and panel frames back out of it.
namespace wheel_space {

QPointF fromWindowSystem(const QPointF& p);
QRectF fromWindowSystem(const QRectF& r);
QRectF toWindowSystem(const QRectF& r);
// The screens' frames in the wheel's space, in the window system's order.
std::vector<QRectF> screenFrames();
// The main screen's frame in the wheel's space; nullopt without screens.
std::optional<QRectF> mainScreenFrame();
// Whether the point lies in the frame: its left and bottom edges belong to it, its right and top
// edges don't.
bool contains(const QRectF& frame, const QPointF& p);

}  // namespace wheel_space

// The wheel's window: borderless, above every window, never focused, transparent for the mouse,
// so the application in front stays in front and keeps its selection. It hosts the wheel view
// and puts itself at a point, kept inside that point's screen. Made once, hidden and shown again.
class WheelPanel : public QWidget {
    Q_OBJECT
public:
    explicit WheelPanel(WheelModel& model);

    // Places the panel of `size` so that `anchor` (from its bottom-left corner) lands on `origin`,
    // pushed inside the screen holding the origin (else the main screen), and shows it without
    // taking the focus. Returns its frame. All in the wheel's space.
    QRectF present(const QPointF& origin, const QSizeF& size, const QPointF& anchor);

    // Where present() puts a panel, without showing anything.
    static QRectF place(const QPointF& origin, const QSizeF& size, const QPointF& anchor,
                        const std::vector<QRectF>& screens, const std::optional<QRectF>& main);

    WheelView* view() const { return m_view; }

private:
    void updateMask();

    WheelModel& m_model;
    WheelView* m_view;
};

}  // namespace pellora
