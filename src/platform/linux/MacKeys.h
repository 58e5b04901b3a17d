#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pellora::platform::linux_backend {

// The X keysym of a Mac virtual key code (the named keys and the US layout's characters that the
// task tools press); nullopt for codes without one.
std::optional<unsigned long> keysymForMacKeyCode(std::uint16_t code);

// The Mac virtual key code of an X keysym (the inverse of the above, letters in either case);
// nullopt for keysyms without one.
std::optional<std::uint16_t> macKeyCodeForKeysym(unsigned long keysym);

// The keysym that types one Unicode character: Latin-1 characters are their own keysyms, the rest
// are Unicode keysyms; a tab is the Tab key. nullopt for other control characters.
std::optional<unsigned long> keysymForCharacter(char32_t c);

// The character a keysym types: Latin-1 keysyms are their own characters, Unicode keysyms carry
// theirs, space is " ". nullopt for keys that type nothing printable.
std::optional<char32_t> characterForKeysym(unsigned long keysym);

// Mac virtual key codes name key positions, as XKB key names do ("TLDE" is the key left of 1,
// "AC01" the one where a US layout has A): the XKB name of a Mac code's position and back;
// nullopt for codes and names outside the table.
std::optional<std::string_view> xkbKeyNameForMacKeyCode(std::uint16_t code);
std::optional<std::uint16_t> macKeyCodeForXkbKeyName(std::string_view name);

// The Mac key code of each X key code of a display's keymap, by position (0xFFFF for keys without
// one); all 0xFFFF when the keymap can't be read. `display` is a Display*.
std::array<std::uint16_t, 256> macKeyCodesByPosition(void* display);

}  // namespace pellora::platform::linux_backend
