#pragma once

#include <QPoint>

#include <optional>

namespace pellora {

// Where the pointer is now, from the platform's pointer service; nullopt when it cannot be read
// (then callers fall back to the main screen).
std::optional<QPoint> pointerLocation();

}  // namespace pellora
