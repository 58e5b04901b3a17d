#include "platform/linux/XdgFileSelection.h"

#include "platform/linux/DesktopEntries.h"
#include "platform/linux/DisplaySession.h"

#include <QDeadlineTimer>

#include <xcb/xcb.h>

#include <poll.h>

#include <cstdlib>
#include <cstring>

namespace pellora::platform::linux_backend {

namespace {

constexpr int kReadTimeoutMs = 1000;

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
    if (!reply) return XCB_ATOM_NONE;
    const xcb_atom_t a = reply->atom;
    free(reply);
    return a;
}

// Waits for the owner's answer to a conversion; false when none came in time.
bool awaitNotify(xcb_connection_t* c, xcb_window_t requestor, const QDeadlineTimer& deadline, xcb_atom_t* property) {
    for (;;) {
        while (xcb_generic_event_t* e = xcb_poll_for_event(c)) {
            const bool notify = (e->response_type & 0x7f) == XCB_SELECTION_NOTIFY &&
                                reinterpret_cast<xcb_selection_notify_event_t*>(e)->requestor == requestor;
            if (notify) *property = reinterpret_cast<xcb_selection_notify_event_t*>(e)->property;
            free(e);
            if (notify) return true;
        }
        if (xcb_connection_has_error(c) || deadline.hasExpired()) return false;
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        ::poll(&fd, 1, int(std::max<qint64>(1, deadline.remainingTime())));
    }
}

// The clipboard's content in one form; empty when the owner has none or doesn't answer.
QByteArray readClipboard(xcb_connection_t* c, xcb_window_t window, const char* target, const QDeadlineTimer& deadline) {
    const xcb_atom_t property = atom(c, "PELLORA_CLIPBOARD");
    const xcb_atom_t incr = atom(c, "INCR");
    xcb_convert_selection(c, window, atom(c, "CLIPBOARD"), atom(c, target), property, XCB_CURRENT_TIME);
    xcb_flush(c);
    xcb_atom_t answered = XCB_ATOM_NONE;
    if (!awaitNotify(c, window, deadline, &answered) || answered == XCB_ATOM_NONE) return {};
    xcb_get_property_reply_t* reply =
        xcb_get_property_reply(c, xcb_get_property(c, 1, window, answered, XCB_GET_PROPERTY_TYPE_ANY, 0, 1 << 22), nullptr);
    if (!reply) return {};
    QByteArray out;
    // A list too long for one property comes in pieces (INCR): not a selection anyone copies by hand.
    if (reply->format == 8 && reply->type != incr)
        out = QByteArray(static_cast<const char*>(xcb_get_property_value(reply)), xcb_get_property_value_length(reply));
    free(reply);
    return out;
}

}  // namespace

XdgFileSelection::XdgFileSelection(std::shared_ptr<RunningApps> runningApps) : m_runningApps(std::move(runningApps)) {}

bool XdgFileSelection::isFileManagerFrontmost() {
    if (!m_runningApps) return false;
    const auto front = m_runningApps->frontmost();
    if (!front || front->bundlePath.isEmpty()) return false;
    const auto entry = readDesktopEntry(front->bundlePath, front->bundleID);
    return entry && entry->categories.contains(QStringLiteral("FileManager"));
}

std::vector<QUrl> XdgFileSelection::parseFileList(const QByteArray& data) {
    std::vector<QUrl> out;
    for (QByteArray line : data.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#') || line == "copy" || line == "cut") continue;
        const QUrl url = QUrl::fromEncoded(line, QUrl::StrictMode);
        if (url.isValid() && url.isLocalFile()) out.push_back(url);
    }
    return out;
}

std::vector<QUrl> XdgFileSelection::files() {
    if (isWaylandSession() || qEnvironmentVariableIsEmpty("DISPLAY")) return {};
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return {};
    }
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      screen->root_visual, 0, nullptr);
    const QDeadlineTimer deadline(kReadTimeoutMs);
    std::vector<QUrl> picked;
    for (const char* target : {"x-special/gnome-copied-files", "text/uri-list"}) {
        picked = parseFileList(readClipboard(c, window, target, deadline));
        if (!picked.empty() || deadline.hasExpired()) break;
    }
    xcb_destroy_window(c, window);
    xcb_disconnect(c);
    return picked;
}

}  // namespace pellora::platform::linux_backend
