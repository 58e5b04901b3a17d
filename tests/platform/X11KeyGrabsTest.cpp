// Grabs on the X server's root window, against another client holding some of the same keys.
#include "platform/linux/X11KeyGrabs.h"
#include "support/SkipOrFail.h"

// Before Xlib, whose macros (None, Bool) break it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace pellora::platform::linux_backend {
namespace {

bool g_badAccess = false;
int noteBadAccess(Display*, XErrorEvent* e) {
    if (e->error_code == BadAccess) g_badAccess = true;
    return 0;
}

// Whether another client holds exactly this combination: `d`'s own grab of it is refused.
bool heldElsewhere(Display* d, unsigned int code, unsigned int modifiers) {
    XSync(d, False);
    g_badAccess = false;
    auto previous = XSetErrorHandler(noteBadAccess);
    XGrabKey(d, int(code), modifiers, DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync);
    XSync(d, False);
    XSetErrorHandler(previous);
    if (!g_badAccess) {
        XUngrabKey(d, int(code), modifiers, DefaultRootWindow(d));
        XSync(d, False);
    }
    return g_badAccess;
}

TEST(X11KeyGrabsTest, KeysAnotherClientHoldsAreRefusedAndTheOthersTakenWithTheLockKeys) {
    Display* ours = XOpenDisplay(nullptr);
    Display* other = XOpenDisplay(nullptr);
    if (!ours || !other) SKIP_OR_FAIL_UNDER_CI() << "needs an X display";
    const unsigned int q = XKeysymToKeycode(ours, XK_q), w = XKeysymToKeycode(ours, XK_w);
    // The other client holds Alt+Q with Num Lock on: one of the variants we grab.
    XGrabKey(other, int(q), Mod1Mask | Mod2Mask, DefaultRootWindow(other), False, GrabModeAsync, GrabModeAsync);
    XSync(other, False);

    EXPECT_EQ(grabOnRoot(ours, {q, w}, Mod1Mask), std::set<unsigned int>{q});
    // Ours now: Alt+W under every lock key; Alt+Q was let go again.
    for (const unsigned int lock : {0u, unsigned(LockMask), unsigned(Mod2Mask), unsigned(LockMask | Mod2Mask)})
        EXPECT_TRUE(heldElsewhere(other, w, Mod1Mask | lock)) << "lock mask " << lock;
    EXPECT_FALSE(heldElsewhere(other, q, Mod1Mask));
    EXPECT_FALSE(heldElsewhere(other, w, ControlMask));

    ungrabOnRoot(ours, {w}, Mod1Mask);
    XSync(ours, False);
    EXPECT_FALSE(heldElsewhere(other, w, Mod1Mask));
    EXPECT_FALSE(heldElsewhere(other, w, Mod1Mask | LockMask | Mod2Mask));
    XCloseDisplay(other);
    XCloseDisplay(ours);
}

}  // namespace
}  // namespace pellora::platform::linux_backend
