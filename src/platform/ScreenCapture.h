#pragma once

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>

namespace pellora::platform {

// The main display as a picture.
struct DisplayCapture {
    QImage image;  // as captured, in device pixels
    QSize points;  // the display's size in points: the coordinates of clicks and elements (device
                   // pixels divided by the display's scale)
};

// Pictures of what is on the screen. Safe to call from any thread.
class ScreenCapture {
public:
    ScreenCapture() = default;
    ScreenCapture(const ScreenCapture&) = delete;
    ScreenCapture& operator=(const ScreenCapture&) = delete;
    virtual ~ScreenCapture() = default;

    // Empty while the screen can be captured; otherwise a sentence saying why not.
    virtual QString unavailableReason() = 0;
    // Whether the user lets this process record the screen.
    virtual bool hasConsent() = 0;
    // Asks the user for that consent; returns at once.
    virtual void requestConsent() = 0;
    // The main display right now; nullopt when it could not be captured.
    virtual std::optional<DisplayCapture> captureMainDisplay() = 0;
};

}  // namespace pellora::platform
