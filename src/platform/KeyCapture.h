#pragma once

#include <QString>

#include <cstdint>
#include <functional>

namespace pellora::platform {

// One key event seen while the keyboard is watched.
struct CapturedKey {
    static constexpr std::uint16_t noCode = 0xFFFF;

    // The Mac virtual key code of the key's position (the key left of 1 is 50 on every layout);
    // noCode for keys without one.
    std::uint16_t macKeyCode = noCode;
    bool down = true;                    // a press (else a release)
    bool repeat = false;                 // a press made by holding the key
    // What the key types with no modifier but Shift ("a", "A", "1", " "); empty when it types
    // nothing.
    QString characters;
    // Whether the key was taken from the application in front. A key not taken went on to that
    // application (or the desktop's own shortcuts) as it was pressed; this is only news of it.
    bool taken = true;
};

// Watches the keys of the session while something (the wheel) is open. Only the keys the filter
// wants are taken from the application in front, their presses and releases reported as taken;
// every other key goes on untouched, at the moment it is pressed and with the modifiers held,
// and its presses are reported as not taken. Modifier keys are never taken nor reported. Main
// thread only.
class KeyCapture {
public:
    // Whether the key described (a press, as it would be reported) is to be taken.
    using Filter = std::function<bool(const CapturedKey&)>;
    using Handler = std::function<void(const CapturedKey&)>;

    KeyCapture() = default;
    KeyCapture(const KeyCapture&) = delete;
    KeyCapture& operator=(const KeyCapture&) = delete;
    virtual ~KeyCapture() = default;

    // Starts taking the wanted keys and calls the handler, on the main thread, for the key events
    // above until stop(). False when the session's keys can't be watched (no display, no way to
    // see other keys); nothing is taken then. Nothing happens while already capturing.
    virtual bool start(Filter wanted, Handler handler) = 0;
    // The filter's answers changed (typing became wanted or not): the keys are chosen again.
    virtual void rechoose() = 0;
    // Takes no more keys; nothing when not capturing.
    virtual void stop() = 0;
    virtual bool capturing() const = 0;
};

}  // namespace pellora::platform
