#pragma once

#include "platform/ScreenCapture.h"

namespace pellora::fakes {

// A screen of a picture the test paints; consent and availability set by hand.
class FakeScreenCapture final : public platform::ScreenCapture {
public:
    QString unavailableReason() override { return reason; }
    bool hasConsent() override { return consent; }
    void requestConsent() override { ++consentRequests; }
    std::optional<platform::DisplayCapture> captureMainDisplay() override {
        ++captures;
        if (!capture) return std::nullopt;
        return capture;
    }

    QString reason;
    bool consent = true;
    int consentRequests = 0;
    int captures = 0;
    std::optional<platform::DisplayCapture> capture;
};

}  // namespace pellora::fakes
