#pragma once

#include "platform/RunningApps.h"

#include <QPointF>
#include <QRectF>
#include <QSizeF>

#include <optional>
#include <vector>

namespace pellora {

// Brings an application's front window under the pointer: centred on it, inside the visible area
// of the pointer's screen, raised and active. Main thread only.
namespace window_mover {

// One screen in the wheel's space: its frame and the part of it the desktop's panels leave free.
struct Screen {
    QRectF frame;
    QRectF visible;
};

// Moves, un-minimises and raises the front window of the application; with no window yet it
// looks again 0.15 s later, `retries` more times. A full-screen window is left alone.
void bringToCursor(const platform::RunningApp& app, const QPointF& point, int retries);

// Where a window of `size` goes for a pointer at `point` (wheel space): its left edge and its
// top edge's y, or nullopt when no screen holds the point.
std::optional<QPointF> placement(const QPointF& point, const QSizeF& size, const std::vector<Screen>& screens);

}  // namespace window_mover

}  // namespace pellora
