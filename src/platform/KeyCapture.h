#pragma once

#include <QString>

#include <cstdint>
#include <functional>

namespace pellora::platform {

// One key event taken while the keyboard is captured.
struct CapturedKey {
    static constexpr std::uint16_t noCode = 0xFFFF;

    std::uint16_t macKeyCode = noCode;  // the Mac virtual key code; noCode for keys without one
    bool down = true;                    // a press (else a release)
    bool repeat = false;                 // a press made by holding the key
    // What the key types with no modifier but Shift ("a", "A", "1", " "); empty when it types
    // nothing.
    QString characters;
};

// Every key of the session taken from the application in front while something (the wheel) is
// open. The handler decides per event: true swallows it; false passes it on to the application
// in front, which gets a passed press once the capture has stopped. Main thread only.
class KeyCapture {
public:
    using Handler = std::function<bool(const CapturedKey&)>;

    KeyCapture() = default;
    KeyCapture(const KeyCapture&) = delete;
    KeyCapture& operator=(const KeyCapture&) = delete;
    virtual ~KeyCapture() = default;

    // Takes the keyboard and calls the handler, on the main thread, for every key event until
    // stop(). False when the keyboard can't be taken (another program holds it, or there is no
    // display); nothing is captured then. Nothing happens while already capturing.
    virtual bool start(Handler handler) = 0;
    // Gives the keyboard back, then hands passed presses on; nothing when not capturing.
    virtual void stop() = 0;
    virtual bool capturing() const = 0;
};

}  // namespace pellora::platform
