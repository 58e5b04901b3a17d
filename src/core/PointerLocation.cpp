#include "core/PointerLocation.h"

#include "platform/Platform.h"

namespace pellora {

std::optional<QPoint> pointerLocation() {
    if (const auto& pointer = platform::services().pointer)
        if (auto state = pointer->state()) return state->location;
    return std::nullopt;
}

}  // namespace pellora
