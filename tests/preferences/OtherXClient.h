#pragma once

// Another program on the test X server: it types through XTest and grabs keys on the root window.
// Keys are X keysyms (X11/keysym.h); modifiers the X masks below.

#include <initializer_list>

namespace pellora::testing {

class OtherXClient {
public:
    enum Mask : unsigned { shift = 1 << 0, control = 1 << 2, alt = 1 << 3, super = 1 << 6 };

    OtherXClient();  // connects to $DISPLAY
    ~OtherXClient();
    OtherXClient(const OtherXClient&) = delete;
    OtherXClient& operator=(const OtherXClient&) = delete;

    bool connected() const { return m_display != nullptr; }
    // Presses and releases the key with the modifier keys held, as a user would.
    void press(unsigned long key, std::initializer_list<unsigned long> modifiers = {});
    // Holds the combination on the root window, as a program with that global shortcut does.
    void grab(unsigned long key, unsigned mods);
    void ungrab(unsigned long key, unsigned mods);
    // Whether the combination could be grabbed now (no other client holds it); leaves it free.
    bool isFree(unsigned long key, unsigned mods);

private:
    void* m_display = nullptr;  // Display*
};

}  // namespace pellora::testing
