#include "app/PointerLocation.h"

#include "platform/Platform.h"

#include <QCursor>

namespace pellora {

QPoint pointerLocation() {
    if (const auto& pointer = platform::services().pointer)
        if (auto state = pointer->state()) return state->location;
    return QCursor::pos();
}

}  // namespace pellora
