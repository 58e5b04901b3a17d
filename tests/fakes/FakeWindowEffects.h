#pragma once

#include "platform/WindowEffects.h"

#include <optional>

namespace pellora::fakes {

// A desktop with or without a compositing manager, as the test says; remembers the input region.
class FakeWindowEffects final : public platform::WindowEffects {
public:
    bool compositing() override { return composited; }
    void setInputRegion(QWindow&, const QRegion& region) override { inputRegion = region; }
    void clearInputRegion(QWindow&) override { inputRegion.reset(); }
    void disableShadow(QWindow&) override { shadowDisabled = true; }

    bool composited = false;
    std::optional<QRegion> inputRegion;  // none: the whole window takes clicks
    bool shadowDisabled = false;
};

}  // namespace pellora::fakes
