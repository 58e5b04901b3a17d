#pragma once

#include <QIcon>
#include <QPixmap>

class QSystemTrayIcon;

namespace pellora::app_icon {

// The name of the desktop entry and of the installed theme icon.
inline constexpr const char* kName = "dev.corvane.pellora";

// The application's icon, for the tray and every window: the installed theme icon where the icon
// theme has it (trays that take icon names then get its name), else the same picture drawn here.
// Looking in the theme takes a while: the start uses drawnIcon() and then useThemeIcon().
QIcon icon();

// The picture drawn here as an icon, each size drawn when first asked for.
QIcon drawnIcon();

// Once the tray item shows: where the icon theme has the installed icon, the item and every
// window take it instead of the drawn one.
void useThemeIcon(QSystemTrayIcon* item);

// The picture drawn here, `side` pixels square: a light glyph on a dark tile with a light rim, so
// it reads on light and dark panels alike.
QPixmap drawn(int side);

// Names the desktop entry every window of the application belongs to (the app id where the
// display takes one; on X11 the window class, which the entry's StartupWMClass names), so task
// bars show them as Pellora's, and gives every window the icon once the first window a window
// manager lists shows. Before the first window is shown.
void install();

}  // namespace pellora::app_icon
