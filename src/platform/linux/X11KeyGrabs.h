#pragma once

#include <set>
#include <vector>

// Xlib's own declaration; its header defines names (Bool, Status) that Qt's headers must not meet.
typedef struct _XDisplay Display;

namespace pellora::platform::linux_backend {

// Grabs each key of `codes` on the root window with `modifiers`, once more with each of the lock
// keys (Caps Lock, Num Lock) added, so that they don't keep the combination from matching.
// Another client's grab shows only as an asynchronous error, so the grabs are made under an error
// handler of our own and checked after one round trip. Returns the keys refused, already let go.
std::set<unsigned int> grabOnRoot(Display* d, const std::vector<unsigned int>& codes, unsigned int modifiers);
// Lets go of grabs made by grabOnRoot(); the requests are only queued.
void ungrabOnRoot(Display* d, const std::vector<unsigned int>& codes, unsigned int modifiers);

}  // namespace pellora::platform::linux_backend
