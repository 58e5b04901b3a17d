#pragma once

#include <QRegion>

class QWindow;

namespace pellora::platform {

// How the desktop draws the application's own borderless windows. Main thread only.
class WindowEffects {
public:
    WindowEffects() = default;
    WindowEffects(const WindowEffects&) = delete;
    WindowEffects& operator=(const WindowEffects&) = delete;
    virtual ~WindowEffects() = default;

    // Whether a compositing manager runs now, so that a translucent window shows what lies beneath
    // it (a soft shadow can be drawn). False when there is none, or no way to tell.
    virtual bool compositing() = 0;
    // Lets clicks outside `region` (window coordinates) go to whatever lies beneath the window.
    // Does nothing where it cannot.
    virtual void setInputRegion(QWindow& window, const QRegion& region) = 0;
    // The whole window takes clicks again.
    virtual void clearInputRegion(QWindow& window) = 0;
    // Asks compositing managers to draw no shadow of their own for the window (it draws its own,
    // or none). Does nothing where it cannot.
    virtual void disableShadow(QWindow& window) = 0;
};

}  // namespace pellora::platform
