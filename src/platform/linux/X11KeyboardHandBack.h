#pragma once

#include <functional>

class QWindow;

namespace pellora::platform::linux_backend {

// Hides `leaving` (a dialog that has the keyboard) through `hide` and leaves the keyboard with `to`,
// another shown window of ours, so that no key typed meanwhile reaches another program's window.
// Giving `to` the focus before the dialog unmaps is not enough: some window managers (xfwm4) give the
// focus to the topmost window they manage once a window they manage goes, whoever has it (the
// island, which no window manager manages, is never that window). So the keyboard is grabbed for
// `to` until the window manager has let the dialog go, and `to` is given the focus after that.
// Without an X connection it only hides.
void handKeyboardBack(QWindow& to, QWindow& leaving, const std::function<void()>& hide);

}  // namespace pellora::platform::linux_backend
