#pragma once

#include "core/HotKeyChoice.h"

#include <QString>

#include <cstdint>
#include <optional>

class QKeyEvent;

namespace pellora {

// A key press as the recorder reads it: the Mac virtual key code of the key (US layout), the key's
// characters without Shift, and the modifiers held as Carbon bits (control, option, shift, command).
struct RecordedKey {
    std::optional<std::uint32_t> keyCode;
    QString characters;
    std::uint32_t carbonModifiers = 0;
};

// The key press of a Qt key event: Ctrl is control, Alt is option, Super is command. Keypad and
// lock states are ignored.
RecordedKey recordedKey(const QKeyEvent& event);

// The hot key of a key press: nothing without control, option or command, or when the key has
// neither a name of its own nor characters.
std::optional<HotKeyChoice> hotKeyChoice(const RecordedKey& key);

// Whether the key event is a modifier key going down on its own.
bool isModifierKey(const QKeyEvent& event);

}  // namespace pellora
