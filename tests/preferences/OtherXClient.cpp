/*
 * Sends key events and root window grabs over its own X connection, so the server treats it as a
 * separate client. Keysyms become key codes on each call, and XSync makes the server handle the
 * requests before the call returns. isFree() depends on that: a refused grab reaches its error
 * handler before the flag is read.
 */
#include "OtherXClient.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace pellora::testing {

namespace {

Display* x(void* d) { return static_cast<Display*>(d); }
// File-wide because an X error handler is a plain function pointer and can't capture.
bool refused = false;

}  // namespace

OtherXClient::OtherXClient() : m_display(XOpenDisplay(nullptr)) {}

OtherXClient::~OtherXClient() {
    if (m_display) XCloseDisplay(x(m_display));
}

void OtherXClient::press(unsigned long key, std::initializer_list<unsigned long> modifiers) {
    Display* d = x(m_display);
    for (unsigned long m : modifiers) XTestFakeKeyEvent(d, XKeysymToKeycode(d, m), True, 0);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, key), True, 0);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, key), False, 0);
    for (unsigned long m : modifiers) XTestFakeKeyEvent(d, XKeysymToKeycode(d, m), False, 0);
    XSync(d, False);
}

void OtherXClient::grab(unsigned long key, unsigned mods) {
    Display* d = x(m_display);
    XGrabKey(d, XKeysymToKeycode(d, key), mods, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync);
    XSync(d, False);
}

void OtherXClient::ungrab(unsigned long key, unsigned mods) {
    Display* d = x(m_display);
    XUngrabKey(d, XKeysymToKeycode(d, key), mods, DefaultRootWindow(d));
    XSync(d, False);
}

bool OtherXClient::isFree(unsigned long key, unsigned mods) {
    refused = false;
    auto* old = XSetErrorHandler([](Display*, XErrorEvent* e) {
        if (e->error_code == BadAccess) refused = true;
        return 0;
    });
    grab(key, mods);
    // Ungrabbing also drops a grab this client already held.
    if (!refused) ungrab(key, mods);
    XSetErrorHandler(old);
    return !refused;
}

}  // namespace pellora::testing
