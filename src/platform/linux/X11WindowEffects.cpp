#include "platform/linux/X11WindowEffects.h"

#include <QGuiApplication>
#include <QImage>
#include <QPointer>
#include <QWindow>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <xcb/xcb.h>

#include <cstdlib>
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

xcb_connection_t* connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

// Whether pictures in the byte order of a QImage (32 bits a pixel, blue first in memory) can be
// put as they are into drawables of `depth`, with `visual`.
bool takesQtPixels(xcb_connection_t* c, uint8_t depth, xcb_visualid_t visual) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
    bool format = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == depth) format = f.data->bits_per_pixel == 32 && f.data->scanline_pad == 32;
    if (!format) return false;
    for (auto screen = xcb_setup_roots_iterator(setup); screen.rem; xcb_screen_next(&screen))
        for (auto d = xcb_screen_allowed_depths_iterator(screen.data); d.rem; xcb_depth_next(&d)) {
            if (d.data->depth != depth) continue;
            for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
                if (v.data->visual_id == visual)
                    return v.data->red_mask == 0xff0000 && v.data->green_mask == 0xff00 && v.data->blue_mask == 0xff;
        }
    return false;
}

class X11KeptPictures final : public KeptPictures {
public:
    X11KeptPictures(xcb_connection_t* c, QWindow& window, xcb_window_t id, uint8_t depth, const QSize& pixels, int count)
        : m_c(c), m_window(&window), m_id(id), m_depth(depth), m_pixels(pixels), m_pixmaps(size_t(count), 0),
          m_gc(xcb_generate_id(c)) {
        // No exposure events from the copies: each would wake the application for nothing.
        const uint32_t off = 0;
        xcb_create_gc(c, m_gc, id, XCB_GC_GRAPHICS_EXPOSURES, &off);
    }

    ~X11KeptPictures() override {
        // The connection goes with the application; the server frees what is left then.
        if (connection() != m_c) return;
        for (xcb_pixmap_t p : m_pixmaps)
            if (p) xcb_free_pixmap(m_c, p);
        xcb_free_gc(m_c, m_gc);
        xcb_flush(m_c);
    }

    bool has(int index) const override { return index >= 0 && size_t(index) < m_pixmaps.size() && m_pixmaps[size_t(index)]; }

    void keep(int index, const QImage& picture) override {
        if (index < 0 || size_t(index) >= m_pixmaps.size() || picture.size() != m_pixels || !current()) return;
        const QImage pixels = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        xcb_pixmap_t& p = m_pixmaps[size_t(index)];
        if (!p) {
            p = xcb_generate_id(m_c);
            xcb_create_pixmap(m_c, m_depth, p, m_id, uint16_t(m_pixels.width()), uint16_t(m_pixels.height()));
        }
        xcb_put_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, p, m_gc, uint16_t(m_pixels.width()), uint16_t(m_pixels.height()), 0,
                      0, 0, m_depth, uint32_t(pixels.sizeInBytes()), pixels.constBits());
    }

    bool show(int index, const QPoint& at) override {
        if (!has(index) || !current()) return false;
        xcb_copy_area(m_c, m_pixmaps[size_t(index)], m_id, m_gc, 0, 0, int16_t(at.x()), int16_t(at.y()),
                      uint16_t(m_pixels.width()), uint16_t(m_pixels.height()));
        xcb_flush(m_c);
        return true;
    }

private:
    // Whether the window is still the X window these were made for (Qt makes a new one at times).
    bool current() const { return m_window && m_window->handle() && xcb_window_t(m_window->winId()) == m_id; }

    xcb_connection_t* m_c;
    QPointer<QWindow> m_window;
    xcb_window_t m_id;
    uint8_t m_depth;
    QSize m_pixels;
    std::vector<xcb_pixmap_t> m_pixmaps;
    xcb_gcontext_t m_gc;
};

}  // namespace

std::unique_ptr<KeptPictures> X11WindowEffects::keptPictures(QWindow& window, const QSize& pixels, int count) {
    xcb_connection_t* c = connection();
    if (!c || !window.handle() || pixels.isEmpty() || count <= 0 || pixels.width() > 0x7fff || pixels.height() > 0x7fff)
        return nullptr;
    // A picture goes in one request.
    const qint64 bytes = qint64(pixels.width()) * pixels.height() * 4;
    if (bytes + 64 > qint64(xcb_get_maximum_request_length(c)) * 4) return nullptr;
    const auto id = xcb_window_t(window.winId());
    auto* geometry = xcb_get_geometry_reply(c, xcb_get_geometry(c, id), nullptr);
    auto* attributes = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, id), nullptr);
    const bool fits = geometry && attributes && takesQtPixels(c, geometry->depth, attributes->visual);
    const uint8_t depth = geometry ? geometry->depth : 0;
    free(geometry);
    free(attributes);
    if (!fits) return nullptr;
    return std::make_unique<X11KeptPictures>(c, window, id, depth, pixels, count);
}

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
