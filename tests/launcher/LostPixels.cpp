#include "LostPixels.h"

#include <QWidget>

#include <X11/Xlib.h>

namespace pellora::testing {

void losePixels(const QWidget& widget) {
    Display* x = XOpenDisplay(nullptr);
    if (!x) return;
    const QPoint at = widget.mapTo(widget.window(), QPoint(0, 0));
    const ::Window window = ::Window(widget.window()->winId());
    GC gc = XCreateGC(x, window, 0, nullptr);
    XSetForeground(x, gc, 0xff000000);
    XFillRectangle(x, window, gc, at.x(), at.y(), unsigned(widget.width()), unsigned(widget.height()));
    XFreeGC(x, gc);
    XSync(x, False);
    XCloseDisplay(x);
}

}  // namespace pellora::testing
