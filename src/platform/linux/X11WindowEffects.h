#pragma once

#include "platform/WindowEffects.h"

namespace pellora::platform::linux_backend {

// Kept pictures are X pixmaps of the window's depth, shown by CopyArea.
// The compositing manager is the owner of the screen's _NET_WM_CM_S<n> selection; the input
// region is the window's X Shape input region; no shadow is _COMPTON_SHADOW = 0, which the
// compton family (picom) honours. All on the application's own X connection.
class X11WindowEffects final : public WindowEffects {
public:
    bool compositing() override;
    void setInputRegion(QWindow& window, const QRegion& region) override;
    void clearInputRegion(QWindow& window) override;
    void disableShadow(QWindow& window) override;
    std::unique_ptr<KeptPictures> keptPictures(QWindow& window, const QSize& pixels, int count) override;
};

}  // namespace pellora::platform::linux_backend
