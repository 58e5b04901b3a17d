#pragma once

#include <QRegion>

#include <memory>

class QImage;
class QWindow;

namespace pellora::platform {

// Pictures of one size that the display keeps for one window, each then shown there by a single
// copy: an animation that loops through the same frames sends no pixels and repaints nothing per
// frame. Opaque pictures only. Main thread only.
class KeptPictures {
public:
    KeptPictures() = default;
    KeptPictures(const KeptPictures&) = delete;
    KeptPictures& operator=(const KeptPictures&) = delete;
    virtual ~KeptPictures() = default;

    virtual bool has(int index) const = 0;
    // Hands the display picture `index`, of the size these were made for.
    virtual void keep(int index, const QImage& picture) = 0;
    // Shows picture `index` with its top-left corner at `at`, in the window's device pixels.
    // False when it can't: not kept, or the window is no longer the one these were made for.
    virtual bool show(int index, const QPoint& at) = 0;
};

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
    // Room for `count` pictures of `pixels` device pixels that the display keeps for `window`.
    // Null where the display keeps none.
    virtual std::unique_ptr<KeptPictures> keptPictures(QWindow& window, const QSize& pixels, int count) = 0;
};

}  // namespace pellora::platform
