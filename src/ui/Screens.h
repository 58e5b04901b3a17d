#pragma once

// The screens as the notch, the toast and the task window see them. Rectangles are in the
// windowing system's screen coordinates (origin at the top left of the virtual desktop, y
// downwards).

#include <QPoint>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace pellora {

// One screen as the notch sees it.
struct ScreenInfo {
    QRectF frame;         // the whole screen
    QRectF visibleFrame;  // without the desktop's panels (the menu bar's equivalent)
    double topInset = 0;  // the top safe-area inset; screens here have no notch, so 0
    // The menu-bar areas left and right of a notch, where the screen reports them.
    std::optional<QRectF> leftArea;
    std::optional<QRectF> rightArea;
    bool isMain = false;

    bool operator==(const ScreenInfo&) const = default;
};

namespace screens {

// The screens in the platform's order.
std::vector<ScreenInfo> all();
// The first screen holding the point, else the main one, else the first; none without screens.
std::optional<ScreenInfo> at(const std::optional<QPoint>& point);
// Why the music can't peek beside a notch here ("No screen here has a notch"); empty where a
// screen has one (a top inset).
QString noNotchReason();
// Replaces the screen list (tests); nullptr goes back to the system's screens.
void setSource(std::function<std::vector<ScreenInfo>()> source);

}  // namespace screens

}  // namespace pellora
