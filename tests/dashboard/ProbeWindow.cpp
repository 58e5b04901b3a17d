/*
 * Puts a real X11 window on screen for a test, over a display connection that the object owns. The
 * constructor sets the properties, maps the window, then polls the root window's client list until
 * the window is in it. If no display opens, the test fails and the null connection turns setTitle
 * and the destructor into no-ops.
 */
#include "ProbeWindow.h"

#include "support/TestPlatform.h"

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace pellora::testing {

namespace {
Display* dpy(void* d) { return static_cast<Display*>(d); }
}  // namespace

ProbeWindow::ProbeWindow(qint64 pid, const QString& title, const QStringList& windowClass) {
    Display* d = XOpenDisplay(nullptr);
    m_display = d;
    if (!d) {
        ADD_FAILURE() << "no X display";
        return;
    }
    m_window = XCreateSimpleWindow(d, DefaultRootWindow(d), 10, 10, 200, 100, 0, 0, 0);
    // Xlib reads format 32 data as longs, 8 bytes each on 64-bit Linux, so a 32-bit variable would
    // be read past its end.
    const unsigned long owner = static_cast<unsigned long>(pid);
    XChangeProperty(d, m_window, XInternAtom(d, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&owner), 1);
    if (!windowClass.isEmpty()) {
        // Each string ends in its own NUL: {"a", "B"} becomes the 4 bytes a, NUL, B, NUL.
        const QByteArray value = windowClass.join(QChar(0)).toLatin1() + '\0';
        XChangeProperty(d, m_window, XA_WM_CLASS, XA_STRING, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(value.constData()), int(value.size()));
    }
    setTitle(title);
    // Mapped after the properties are set, so the window manager can read them when it first
    // handles the window.
    XMapWindow(d, m_window);
    XFlush(d);
    if (!waitUntil([&] { return managed(); }, 5000)) ADD_FAILURE() << "the window manager didn't take the window";
}

ProbeWindow::~ProbeWindow() {
    if (!m_display) return;
    XDestroyWindow(dpy(m_display), m_window);
    XCloseDisplay(dpy(m_display));
}

void ProbeWindow::setTitle(const QString& title) {
    if (!m_display) return;
    Display* d = dpy(m_display);
    const QByteArray utf8 = title.toUtf8();
    XChangeProperty(d, m_window, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(utf8.constData()), int(utf8.size()));
    XFlush(d);
}

// Needs an open display, as it has no null check.
bool ProbeWindow::managed() {
    Display* d = dpy(m_display);
    Atom type;
    int format;
    unsigned long count, left;
    unsigned char* data = nullptr;
    bool found = false;
    if (XGetWindowProperty(d, DefaultRootWindow(d), XInternAtom(d, "_NET_CLIENT_LIST", False), 0, 4096, False, XA_WINDOW,
                           &type, &format, &count, &left, &data) == Success &&
        data && format == 32) {
        const auto* windows = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < count; ++i) found = found || windows[i] == m_window;
    }
    // Xlib may allocate data even when the list is empty or the format differs.
    if (data) XFree(data);
    return found;
}

}  // namespace pellora::testing
