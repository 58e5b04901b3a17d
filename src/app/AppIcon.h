#pragma once

#include <QIcon>
#include <QPixmap>

namespace pellora::app_icon {

// The name of the desktop entry and of the installed theme icon.
inline constexpr const char* kName = "dev.corvane.pellora";

// The application's icon, for the tray and every window: the installed theme icon where the icon
// theme has it (trays that take icon names then get its name), else the same picture drawn here.
QIcon icon();

// The picture drawn here, `side` pixels square: a light glyph on a dark tile with a light rim, so
// it reads on light and dark panels alike.
QPixmap drawn(int side);

// Gives every window of the application the icon and names the desktop entry it belongs to (the
// app id where the display takes one; on X11 the window class, which the entry's StartupWMClass
// names), so task bars show them as Pellora's. Before the first window is shown.
void install();

}  // namespace pellora::app_icon
