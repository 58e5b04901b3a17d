#pragma once

#include "platform/SessionInput.h"

#include <atomic>
#include <set>

namespace pellora::fakes {

// The session's keyboard and mouse as the test sets them; pressOption() reports Option going
// down the way the session would.
class FakeSessionInput final : public platform::SessionInput {
public:
    QString unavailableReason() override { return reason; }
    std::uint64_t modifierFlags() override { return flags; }
    bool mouseButtonDown() override { return buttonDown; }
    bool isKeyDown(std::uint16_t code) override {
        return code == 50 ? graveDown.load() : false;
    }
    std::uint32_t keyDownCount() override { return keys; }
    std::uint32_t clickCount() override { return clicks; }
    bool setOptionDownHandler(std::function<void()> handler) override {
        optionDown = std::move(handler);
        return reportsOption && reason.isEmpty();
    }

    // Option goes down (alone, unless other flags are held).
    void pressOption() {
        flags |= platform::SyntheticInput::option;
        if (optionDown) optionDown();
    }

    std::uint64_t flags = 0;
    bool buttonDown = false;
    std::atomic<bool> graveDown{false};
    QString reason;
    std::uint32_t keys = 0;
    std::uint32_t clicks = 0;
    bool reportsOption = true;
    std::function<void()> optionDown;
};

}  // namespace pellora::fakes
