#include "platform/linux/X11WindowEffects.h"

#include <QGuiApplication>
#include <QWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>

#include <vector>

namespace pellora::platform::linux_backend {

namespace {

Display* display() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->display() : nullptr;
}

// The display, when its server has the Shape extension.
Display* shapeDisplay() {
    Display* d = display();
    int event = 0, error = 0;
    return d && XShapeQueryExtension(d, &event, &error) ? d : nullptr;
}

}  // namespace

bool X11WindowEffects::compositing() {
    Display* d = display();
    if (!d) return false;
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(DefaultScreen(d));
    return XGetSelectionOwner(d, XInternAtom(d, name.constData(), False)) != None;
}

void X11WindowEffects::clearInputRegion(QWindow& window) {
    if (Display* d = shapeDisplay()) {
        XShapeCombineMask(d, static_cast<::Window>(window.winId()), ShapeInput, 0, 0, None, ShapeSet);
        XFlush(d);
    }
}

void X11WindowEffects::setInputRegion(QWindow& window, const QRegion& region) {
    Display* d = shapeDisplay();
    if (!d) return;
    // Device pixels: the window's own coordinates times its scale.
    const qreal scale = window.devicePixelRatio();
    std::vector<XRectangle> rects;
    for (const QRect& r : region) {
        const QRect px(QPoint(int(r.left() * scale), int(r.top() * scale)),
                       QPoint(int((r.right() + 1) * scale) - 1, int((r.bottom() + 1) * scale) - 1));
        rects.push_back({short(px.x()), short(px.y()), static_cast<unsigned short>(px.width()),
                         static_cast<unsigned short>(px.height())});
    }
    XShapeCombineRectangles(d, static_cast<::Window>(window.winId()), ShapeInput, 0, 0, rects.data(),
                            int(rects.size()), ShapeSet, Unsorted);
    XFlush(d);
}

void X11WindowEffects::disableShadow(QWindow& window) {
    Display* d = display();
    if (!d) return;
    const long none = 0;
    XChangeProperty(d, static_cast<::Window>(window.winId()), XInternAtom(d, "_COMPTON_SHADOW", False), XA_CARDINAL,
                    32, PropModeReplace, reinterpret_cast<const unsigned char*>(&none), 1);
    XFlush(d);
}

}  // namespace pellora::platform::linux_backend
