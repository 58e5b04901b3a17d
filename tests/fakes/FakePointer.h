#pragma once

#include "platform/Pointer.h"

namespace pellora::fakes {

// A pointer the test moves by hand.
class FakePointer final : public platform::Pointer {
public:
    std::optional<platform::PointerState> state() override {
        if (!available) return std::nullopt;
        return platform::PointerState{location, buttonHeld};
    }
    QString unavailableReason() const override {
        return available ? QString() : QStringLiteral("The pointer position isn't available on this system.");
    }

    QPoint location;
    bool buttonHeld = false;
    bool available = true;
};

}  // namespace pellora::fakes
