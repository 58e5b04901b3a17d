#pragma once

#include "platform/SessionInput.h"

#include <array>
#include <bitset>
#include <memory>
#include <mutex>

class QSocketNotifier;

namespace pellora::platform::linux_backend {

// The session's input on the X display named by $DISPLAY. Presses are counted from XInput 2 raw
// events, which every client may watch on the root window whoever holds a grab; they arrive on a
// connection of their own that a socket notifier reads on the main thread. The held modifiers and
// buttons come from XQueryPointer's mask (Shift, Control, Mod1 as Option, Mod4 as Command; the
// lock modifiers ignored), single keys from XQueryKeymap by their position in the keymap, on a
// second connection under a lock.
// Without an X display, in a Wayland session, or without XInput 2.2 it is unavailable.
class X11SessionInput final : public SessionInput {
public:
    X11SessionInput();
    ~X11SessionInput() override;

    QString unavailableReason() override;
    std::uint64_t modifierFlags() override;
    bool mouseButtonDown() override;
    bool isKeyDown(std::uint16_t macKeyCode) override;
    std::uint32_t keyDownCount() override;
    std::uint32_t clickCount() override;
    bool setOptionDownHandler(std::function<void()> handler) override;

private:
    void readEvents();
    void readModifierMap();
    void readPositions();
    unsigned int pointerMask();

    void* m_events = nullptr;  // Display* of the raw events, main thread
    void* m_query = nullptr;   // Display* of the state questions, under m_mutex
    std::mutex m_mutex;
    int m_xiOpcode = 0;
    QString m_reason;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::function<void()> m_optionDown;
    std::bitset<256> m_optionKeys;    // keycodes of Mod1
    std::bitset<256> m_modifierKeys;  // keycodes of every modifier, locks included
    std::array<std::uint16_t, 256> m_positions{};  // Mac key code of each keycode, under m_mutex
    std::uint32_t m_keys = 0;
    std::uint32_t m_clicks = 0;
};

}  // namespace pellora::platform::linux_backend
