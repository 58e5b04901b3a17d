#include "platform/linux/X11KeyGrabs.h"

#include <X11/Xlib.h>

#include <utility>

namespace pellora::platform::linux_backend {

namespace {

constexpr unsigned int kLockVariants[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};

// The requests refused while grabbing (main thread only, like every X call here).
std::set<unsigned long> g_refused;

int recordRefusal(Display*, XErrorEvent* e) {
    if (e->error_code == BadAccess || e->error_code == BadValue || e->error_code == BadWindow) g_refused.insert(e->serial);
    return 0;
}

}  // namespace

std::set<unsigned int> grabOnRoot(Display* d, const std::vector<unsigned int>& codes, unsigned int modifiers) {
    const Window root = DefaultRootWindow(d);
    std::vector<std::pair<unsigned int, unsigned long>> requests;
    XSync(d, False);
    g_refused.clear();
    auto previous = XSetErrorHandler(recordRefusal);
    for (const unsigned int code : codes)
        for (const unsigned int lock : kLockVariants) {
            requests.emplace_back(code, NextRequest(d));
            XGrabKey(d, int(code), modifiers | lock, root, False, GrabModeAsync, GrabModeAsync);
        }
    XSync(d, False);
    XSetErrorHandler(previous);
    std::set<unsigned int> refused;
    for (const auto& [code, serial] : requests)
        if (g_refused.count(serial)) refused.insert(code);
    g_refused.clear();
    if (refused.empty()) return refused;
    ungrabOnRoot(d, {refused.begin(), refused.end()}, modifiers);
    XSync(d, False);
    return refused;
}

void ungrabOnRoot(Display* d, const std::vector<unsigned int>& codes, unsigned int modifiers) {
    const Window root = DefaultRootWindow(d);
    for (const unsigned int code : codes)
        for (const unsigned int lock : kLockVariants) XUngrabKey(d, int(code), modifiers | lock, root);
}

}  // namespace pellora::platform::linux_backend
