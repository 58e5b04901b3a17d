#include "app/PointerLocation.h"

#include "platform/Platform.h"

#include <QCursor>

namespace pellora {

std::optional<QPoint> reportedPointerLocation() {
    if (const auto& pointer = platform::services().pointer)
        if (auto state = pointer->state()) return state->location;
    return std::nullopt;
}

QPoint pointerLocation() {
    if (auto location = reportedPointerLocation()) return *location;
    return QCursor::pos();
}

}  // namespace pellora
