#pragma once

#include "platform/KeyCapture.h"

#include <bitset>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace pellora::platform::linux_backend {

// Captures the keyboard of the X display named by $DISPLAY with an active grab (XGrabKeyboard on
// the root window) on a connection of its own, read on the main thread. X key codes become Mac
// key codes through the keys' symbols; held keys repeat as presses without releases (detectable
// auto-repeat). A grab takes every key, so a press the handler passes is sent again through XTEST
// once the grab is released, and reaches the application in front then.
class X11KeyCapture final : public KeyCapture {
public:
    X11KeyCapture();
    ~X11KeyCapture() override;

    bool start(Handler handler) override;
    void stop() override;
    bool capturing() const override { return m_capturing; }

private:
    bool open();
    void readEvents();

    void* m_display = nullptr;  // Display*
    bool m_tried = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
    Handler m_handler;
    bool m_capturing = false;
    std::bitset<256> m_down;
    std::vector<unsigned int> m_passed;
};

}  // namespace pellora::platform::linux_backend
