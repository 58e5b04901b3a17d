#pragma once

#include "platform/ScreenCapture.h"

namespace pellora::platform::linux_backend {

// The main screen grabbed through Qt (QScreen::grabWindow on the application's GUI thread). On X11
// any client may read the screen, so the consent is always there; Wayland doesn't let a program
// grab the screen this way, and without a display there is nothing to grab.
class QtScreenCapture final : public ScreenCapture {
public:
    QString unavailableReason() override;
    bool hasConsent() override;
    void requestConsent() override;
    std::optional<DisplayCapture> captureMainDisplay() override;
};

}  // namespace pellora::platform::linux_backend
