#pragma once

#include <QString>

namespace pellora::platform::linux_backend {

// Whether the desktop session is a Wayland one. There an X connection (Xwayland) reaches only the
// X programs, so synthetic input, the window lists and screen grabs through X would miss the rest
// and mustn't be offered as working.
inline bool isWaylandSession() {
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY") ||
           qEnvironmentVariable("XDG_SESSION_TYPE").compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0;
}

}  // namespace pellora::platform::linux_backend
