#include "platform/linux/X11KeyboardHandBack.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QThread>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace pellora::platform::linux_backend {

namespace {

// How long the window manager may take to let the dialog go. A window manager that takes longer
// (on a machine far too busy) may still give the focus away after the hand-back.
constexpr int kWindowManagerMs = 1000;
constexpr unsigned long kPollMs = 5;

struct FreeReply {
    void operator()(void* reply) const { std::free(reply); }
};
template <class T>
using Reply = std::unique_ptr<T, FreeReply>;

xcb_connection_t* connection() {
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 1, uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// Whether the window manager lists `window` among the windows it manages (EWMH).
bool managed(xcb_connection_t* c, xcb_window_t root, xcb_atom_t clientList, xcb_window_t window) {
    if (clientList == XCB_ATOM_NONE) return false;
    // At most 64k windows are read.
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, clientList, XCB_ATOM_WINDOW, 0, 1 << 16), nullptr));
    if (!reply || reply->format != 32) return false;
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    const auto* end = windows + xcb_get_property_value_length(reply.get()) / 4;
    return std::find(windows, end, window) != end;
}

// At the time of now: it follows what the user just did, and whatever a window manager did on its
// own meanwhile is older. A window gone meanwhile only makes the request fail.
void focus(xcb_connection_t* c, xcb_window_t window) {
    std::free(xcb_request_check(
        c, xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME)));
}

}  // namespace

void handKeyboardBack(QWindow& to, QWindow& leaving, const std::function<void()>& hide) {
    xcb_connection_t* c = connection();
    if (!c || !to.handle() || !leaving.handle()) return hide();
    const auto target = xcb_window_t(to.winId()), dialog = xcb_window_t(leaving.winId());
    const Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, xcb_get_geometry(c, target), nullptr));
    if (!geometry) return hide();
    const xcb_window_t root = geometry->root;
    const xcb_atom_t clientList = atom(c, "_NET_CLIENT_LIST");

    // Keys typed from here on come to `to`, whichever window has the focus.
    const Reply<xcb_grab_keyboard_reply_t> grab(xcb_grab_keyboard_reply(
        c, xcb_grab_keyboard(c, 0, target, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC), nullptr));
    const bool grabbed = grab && grab->status == XCB_GRAB_STATUS_SUCCESS;
    // With the focus elsewhere as the dialog unmaps, X has no focus to take back to the root, which
    // is where openbox would pick another window.
    focus(c, target);
    const bool waitForTheWindowManager = managed(c, root, clientList, dialog);
    hide();
    xcb_flush(c);
    // A window manager passes the focus on before it takes the dialog off its list.
    QElapsedTimer waited;
    waited.start();
    while (waitForTheWindowManager && waited.elapsed() < kWindowManagerMs &&
           managed(c, root, clientList, dialog))
        QThread::msleep(kPollMs);
    focus(c, target);
    if (grabbed) xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    // A round trip: the focus events of all this have come in before the program reads its events
    // again, so that it sees `to` keep the keyboard rather than lose it for a while.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

}  // namespace pellora::platform::linux_backend
