#pragma once

#include "platform/WindowEffects.h"

#include <memory>
#include <optional>
#include <vector>

namespace pellora::fakes {

// A desktop with or without a compositing manager, as the test says; remembers the input region.
// Its display keeps no pictures, as under Wayland: turning records repaint each frame.
class FakeWindowEffects final : public platform::WindowEffects {
public:
    bool compositing() override { return composited; }
    void setInputRegion(QWindow&, const QRegion& region) override { inputRegion = region; }
    void clearInputRegion(QWindow&) override { inputRegion.reset(); }
    void disableShadow(QWindow& window) override {
        shadowDisabled = true;
        shadowless.push_back(&window);
    }
    std::unique_ptr<platform::KeptPictures> keptPictures(QWindow&, const QSize&, int) override { return nullptr; }

    bool composited = false;
    std::optional<QRegion> inputRegion;  // none: the whole window takes clicks
    bool shadowDisabled = false;
    std::vector<QWindow*> shadowless;  // the windows it was asked for, in order
};

}  // namespace pellora::fakes
