#pragma once

#include "platform/GlobalHotKey.h"

#include <memory>
#include <vector>

class QSocketNotifier;

namespace pellora::platform::linux_backend {

// A passive key grab on the X root window, once for each state of the lock keys (Caps Lock,
// Num Lock), on a display connection of its own whose events a socket notifier reads.
class X11GlobalHotKey final : public GlobalHotKey {
public:
    X11GlobalHotKey();
    ~X11GlobalHotKey() override;

    void setHandler(std::function<void()> handler) override { m_handler = std::move(handler); }
    bool registerKey(std::uint32_t keyCode, std::uint32_t carbonModifiers) override;
    void unregisterKey() override;
    QString unavailableReason() const override;

private:
    void readEvents();

    void* m_display = nullptr;  // Display*
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void()> m_handler;
    int m_keycode = 0;               // 0 while nothing is grabbed
    unsigned int m_modifiers = 0;    // X modifier mask without the lock keys
};

// The X modifier mask (ShiftMask, ControlMask, Mod1Mask for Option, Mod4Mask for Command) of a
// Carbon modifier mask.
unsigned int x11Modifiers(std::uint32_t carbonModifiers);

}  // namespace pellora::platform::linux_backend
