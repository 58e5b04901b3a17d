#pragma once

#include "platform/SyntheticInput.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace pellora::platform {

// The keyboard and mouse of the whole session (not only our windows), as the wheel's Option-hold
// trigger watches them: the modifiers and keys held now, whether a mouse button is down, and
// running counts of key and button presses. Keys are Mac virtual key codes; modifiers the Mac
// event-flag bits of SyntheticInput::Flag. Main thread only, except isKeyDown.
class SessionInput {
public:
    SessionInput() = default;
    SessionInput(const SessionInput&) = delete;
    SessionInput& operator=(const SessionInput&) = delete;
    virtual ~SessionInput() = default;

    // Empty while the session's input can be read; otherwise a sentence saying why not. While
    // unavailable, flags read as none, counters as 0 and no key as down.
    virtual QString unavailableReason() = 0;

    // The modifiers held now (shift, control, option, command); lock keys never count.
    virtual std::uint64_t modifierFlags() = 0;
    // Whether a mouse button (left, right or another; not a scroll step) is down now.
    virtual bool mouseButtonDown() = 0;
    // Whether the key at the code's position (the key left of 1 for 50, on any layout) is down
    // now. Safe from any thread.
    virtual bool isKeyDown(std::uint16_t macKeyCode) = 0;

    // Key presses anywhere in the session (modifier keys not counted), and mouse-button presses
    // (left, right, other), counted from some starting point and wrapping at 32 bits: callers
    // compare two readings.
    virtual std::uint32_t keyDownCount() = 0;
    virtual std::uint32_t clickCount() = 0;

    // Calls `handler` on the main thread each time an Option key goes down, so that a poll need
    // only run while Option is held. False when the session can't report it (the handler is then
    // never called and callers poll all the time).
    virtual bool setOptionDownHandler(std::function<void()> handler) = 0;
};

}  // namespace pellora::platform
