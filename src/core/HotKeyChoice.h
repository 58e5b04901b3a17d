#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace pellora {

// A launcher hot key as shown and as registered. Key codes are the Mac virtual key codes and the
// mask uses the Carbon bits; the platform's hot-key service translates both.
struct HotKeyChoice {
    static constexpr std::uint32_t controlMask = 0x1000;
    static constexpr std::uint32_t optionMask = 0x800;
    static constexpr std::uint32_t shiftMask = 0x200;
    static constexpr std::uint32_t commandMask = 0x100;

    QString title;  // modifier glyphs in the order ⌃ ⌥ ⇧ ⌘, a space, the key's name
    std::uint32_t keyCode = 0;
    std::uint32_t carbonModifiers = 0;

    bool operator==(const HotKeyChoice&) const = default;

    // The combination as a Linux user reads it, from a title's glyphs: "⌥ Space" is "Alt+Space",
    // "⌃⇧⌘ K" is "Ctrl+Shift+Super+K", "⌃ Delete" (the Mac's name of Backspace) is
    // "Ctrl+Backspace" and "⌃ ⌦" is "Ctrl+Delete". A title without glyphs comes back as it is.
    static QString shownTitle(const QString& title);
    QString shown() const { return shownTitle(title); }

    // The presets, in menu order; the first is the built-in default.
    static const std::vector<HotKeyChoice>& all();
    // What stands in for the default where the desktop holds it (most window managers keep
    // Alt+Space for the window menu), in the order tried: combinations ordinary applications
    // leave alone. Not Ctrl+Space: editors' completion and input methods use it.
    static const std::vector<HotKeyChoice>& standIns();
};

}  // namespace pellora
