#pragma once

#include <QPoint>

namespace pellora {

// Where the pointer is now, from the platform's pointer service, else from Qt.
QPoint pointerLocation();

}  // namespace pellora
