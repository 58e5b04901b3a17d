#pragma once

#include <functional>

class QWindow;

namespace pellora::platform::linux_backend {

// Hides `leaving` (a dialog that has the keyboard) through `hide` and leaves the keyboard with `to`,
// another shown window of ours, so that no key typed meanwhile reaches another program's window.
// WORKAROUND: giving `to` the focus before the dialog unmaps is not enough: xfwm4 gives the focus to
// the topmost window it manages once a window it manages goes, unless another one it manages has the
// focus (the island, which no window manager manages, never counts). So the keyboard is grabbed for
// `to` until the window manager has let the dialog go, and `to` is given the focus after that.
// Without an X connection it only hides.
void handKeyboardBack(QWindow& to, QWindow& leaving, const std::function<void()>& hide);

}  // namespace pellora::platform::linux_backend
