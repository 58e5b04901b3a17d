#pragma once

#include <QPointF>
#include <QString>

#include <cstdint>

namespace pellora::platform {

// Keyboard and mouse events made up by the program and delivered as if the user had made them,
// to whichever application has the pointer or the keyboard focus. Keys are named by Mac virtual
// key codes and Mac modifier flags, as the task tools name them. Safe to use from any thread;
// every call returns once its event is on its way.
class SyntheticInput {
public:
    // Modifier flags of a key event (the Mac event-flag bits).
    enum Flag : std::uint64_t {
        shift = 0x20000,
        control = 0x40000,
        option = 0x80000,
        command = 0x100000,
    };
    enum class Button { left, right };

    SyntheticInput() = default;
    SyntheticInput(const SyntheticInput&) = delete;
    SyntheticInput& operator=(const SyntheticInput&) = delete;
    virtual ~SyntheticInput() = default;

    // Empty while events can be made; otherwise a sentence saying why not.
    virtual QString unavailableReason() = 0;

    // Each returns false when its event could not be made or sent.
    // Moves the pointer to a point in screen coordinates (origin top left of the main screen), in
    // the points a screenshot's size is given in (ScreenCapture), not in device pixels.
    virtual bool moveMouse(QPointF to) = 0;
    // One button going down or up at a point; clickState counts the clicks of a multiple click.
    virtual bool mouseButton(Button button, bool down, QPointF at, int clickState) = 0;
    // One key going down or up with the modifier flags held.
    virtual bool key(std::uint16_t macKeyCode, std::uint64_t flags, bool down) = 0;
    // Types a short text (at most a few characters) as key events carrying its characters.
    virtual bool typeText(const QString& text) = 0;
    // The first character of the text that can't be typed on this keyboard, as a sentence for the
    // user; empty when every character can be typed.
    virtual QString untypeable(const QString& text) = 0;
    // One scroll-wheel event in line units: vertical positive is up, horizontal positive is left.
    virtual bool scroll(int vertical, int horizontal) = 0;
};

}  // namespace pellora::platform
