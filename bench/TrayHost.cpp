/*
 * Stands in for a desktop's tray so that the moment an icon first draws can be timed. The
 * constructor claims the tray selection, announces it and starts the thread. From then on run()
 * alone talks to the X connection and passes events to handle(), which docks icons and stamps the
 * first damage of the awaited one. The caller's thread and that thread share only the awaited icon
 * and its drawing time, under the mutex, and the stop flag. Call expect() before the icon's
 * program starts, then awaitDrawn().
 */
#include "TrayHost.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xdamage.h>

#include <poll.h>
#include <unistd.h>

namespace pellora::bench {

namespace {
Display* dpy(void* d) { return static_cast<Display*>(d); }

// An icon's window may go (its program ended) while a request about it is on its way: the error
// that answers such a request is no fault of the benchmark's.
int ignoreError(Display*, XErrorEvent*) { return 0; }
}  // namespace

TrayHost::TrayHost(const std::string& display) {
    Display* d = XOpenDisplay(display.c_str());
    m_display = d;
    if (!d) return;
    // Xlib's default handler ends the process on a protocol error; this one replaces it for the
    // whole process, not just this connection.
    XSetErrorHandler(ignoreError);
    int error = 0;
    if (!XDamageQueryExtension(d, &m_damageEvent, &error)) return;
    const Window root = DefaultRootWindow(d);
    m_window = XCreateSimpleWindow(d, root, 0, 0, 240, 32, 0, 0, 0);
    XSelectInput(d, m_window, SubstructureNotifyMask);
    XMapWindow(d, m_window);
    m_opcode = XInternAtom(d, "_NET_SYSTEM_TRAY_OPCODE", False);
    m_xembed = XInternAtom(d, "_XEMBED", False);
    const Atom selection = XInternAtom(d, "_NET_SYSTEM_TRAY_S0", False);
    long horizontal = 0;
    XChangeProperty(d, m_window, XInternAtom(d, "_NET_SYSTEM_TRAY_ORIENTATION", False), XA_CARDINAL, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&horizontal), 1);
    XSetSelectionOwner(d, selection, m_window, CurrentTime);
    // Setting the owner returns no result, so reading it back is how a refused claim shows;
    // ready() then stays false.
    if (XGetSelectionOwner(d, selection) != m_window) return;
    XEvent manager{};
    manager.xclient.type = ClientMessage;
    manager.xclient.window = root;
    manager.xclient.message_type = XInternAtom(d, "MANAGER", False);
    manager.xclient.format = 32;
    manager.xclient.data.l[0] = CurrentTime;
    manager.xclient.data.l[1] = long(selection);
    manager.xclient.data.l[2] = long(m_window);
    XSendEvent(d, root, False, StructureNotifyMask, &manager);
    XSync(d, False);
    if (::pipe(m_wake) != 0) return;
    m_ready = true;
    m_thread = std::thread([this] { run(); });
}

TrayHost::~TrayHost() {
    if (m_thread.joinable()) {
        // The flag is set before the byte is written, so the thread woken from its endless poll
        // finds it. The join comes before the closing because the thread uses both the pipe and
        // the connection.
        m_stop = true;
        [[maybe_unused]] const auto n = ::write(m_wake[1], "x", 1);
        m_thread.join();
    }
    if (m_wake[0] >= 0) ::close(m_wake[0]), ::close(m_wake[1]);
    if (m_display) XCloseDisplay(dpy(m_display));
}

void TrayHost::expect() {
    std::lock_guard lock(m_mutex);
    m_drawn.reset();
    m_awaited = 0;
}

std::optional<TrayHost::Clock::time_point> TrayHost::awaitDrawn(std::chrono::milliseconds timeout) {
    std::unique_lock lock(m_mutex);
    // Returns at once if the drawing came before the call; after a timeout the result is empty.
    m_changed.wait_for(lock, timeout, [this] { return m_drawn.has_value(); });
    return m_drawn;
}

void TrayHost::run() {
    Display* d = dpy(m_display);
    for (;;) {
        // Events Xlib has already read into its queue no longer make the socket readable, so the
        // queue is emptied before each poll.
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            handle(&e);
        }
        pollfd fds[2] = {{ConnectionNumber(d), POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        ::poll(fds, 2, -1);
        if (m_stop) return;
    }
}

void TrayHost::handle(const void* event) {
    const XEvent& e = *static_cast<const XEvent*>(event);
    if (e.type == ClientMessage && e.xclient.message_type == m_opcode && e.xclient.data.l[1] == 0) {
        dock(Window(e.xclient.data.l[2]));
    } else if (e.type == m_damageEvent + XDamageNotify) {
        // Reported once per icon (the damage is never taken back): only the first drawing counts.
        const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(e);
        std::lock_guard lock(m_mutex);
        // Only the icon docked since expect(): others still in the tray draw too.
        if (!m_drawn && damage.drawable == m_awaited) {
            m_drawn = Clock::now();
            m_changed.notify_all();
        }
    }
}

// Takes the icon in as a tray does: into the tray's window, at its size, mapped, told so.
void TrayHost::dock(unsigned long icon) {
    Display* d = dpy(m_display);
    {
        std::lock_guard lock(m_mutex);
        if (!m_awaited) m_awaited = icon;
    }
    // Watched before it is mapped, so the first drawing isn't missed.
    XDamageCreate(d, icon, XDamageReportNonEmpty);
    XSelectInput(d, icon, StructureNotifyMask);
    XReparentWindow(d, icon, m_window, m_next, 4);
    XResizeWindow(d, icon, 24, 24);
    // Slots are 28 pixels apart and wrap below 200, so a 24-pixel icon stays inside the 240-pixel
    // window: after 172 comes 0.
    m_next = (m_next + 28) % 200;
    XMapWindow(d, icon);
    XEvent notify{};
    notify.xclient.type = ClientMessage;
    notify.xclient.window = icon;
    notify.xclient.message_type = m_xembed;
    notify.xclient.format = 32;
    notify.xclient.data.l[0] = CurrentTime;
    notify.xclient.data.l[1] = 0;  // XEMBED_EMBEDDED_NOTIFY
    notify.xclient.data.l[3] = long(m_window);
    XSendEvent(d, icon, False, NoEventMask, &notify);
    XFlush(d);
}

}  // namespace pellora::bench
