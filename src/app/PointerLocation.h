#pragma once

#include <QPoint>

#include <optional>

namespace pellora {

// Where the pointer is now, from the platform's pointer service; nullopt when it cannot be read.
std::optional<QPoint> reportedPointerLocation();

// Where the pointer is now, from the platform's pointer service, else from Qt.
QPoint pointerLocation();

}  // namespace pellora
