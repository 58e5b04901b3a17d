/*
 * Turns a Qt key press into a hot key in two steps. First recordedKey translates the key and its
 * modifiers through a table from Qt keys to key codes; then hotKeyChoice decides whether the press
 * will do and composes its label, taking the name from a second table that goes from code to name.
 * Both tables are built on first use and not changed afterwards. A key that types no character
 * needs an entry in both, or it is turned down for want of a name.
 */
#include "preferences/HotKeyChoiceEvent.h"

#include <QKeyEvent>

#include <map>

namespace pellora {

namespace {

// The keys with a name of their own, by Mac key code.
const std::map<std::uint32_t, QString>& keyNames() {
    // Escape (53) has a place in the other table but no name here, and it types no character, so
    // hotKeyChoice gives nothing for it.
    static const std::map<std::uint32_t, QString> names{
        {49, "Space"},   {36, "Return"},    {48, "Tab"},  {51, "Delete"}, {117, QStringLiteral("\u2326")},
        {115, "Home"},   {119, "End"},      {116, "Page Up"}, {121, "Page Down"},
        {123, QStringLiteral("\u2190")},    {124, QStringLiteral("\u2192")}, {125, QStringLiteral("\u2193")},
        {126, QStringLiteral("\u2191")},    {122, "F1"},  {120, "F2"},    {99, "F3"},   {118, "F4"},  {96, "F5"},
        {97, "F6"},      {98, "F7"},        {100, "F8"},  {101, "F9"},    {109, "F10"}, {103, "F11"}, {111, "F12"}};
    return names;
}

struct KeyPlace {
    std::uint32_t code;
    char character;  // the key's own character without Shift; 0 for keys that type none
};

// Qt's keys on the US layout, shifted characters included, and the named keys.
const std::map<int, KeyPlace>& keyPlaces() {
    static const std::map<int, KeyPlace> places = [] {
        std::map<int, KeyPlace> m{
            {Qt::Key_Space, {49, 0}},    {Qt::Key_Return, {36, 0}},  {Qt::Key_Tab, {48, 0}},
            {Qt::Key_Backtab, {48, 0}},  {Qt::Key_Backspace, {51, 0}}, {Qt::Key_Delete, {117, 0}},
            {Qt::Key_Home, {115, 0}},    {Qt::Key_End, {119, 0}},    {Qt::Key_PageUp, {116, 0}},
            {Qt::Key_PageDown, {121, 0}}, {Qt::Key_Left, {123, 0}},  {Qt::Key_Right, {124, 0}},
            {Qt::Key_Down, {125, 0}},    {Qt::Key_Up, {126, 0}},     {Qt::Key_Escape, {53, 0}},
            {Qt::Key_F1, {122, 0}},      {Qt::Key_F2, {120, 0}},     {Qt::Key_F3, {99, 0}},
            {Qt::Key_F4, {118, 0}},      {Qt::Key_F5, {96, 0}},      {Qt::Key_F6, {97, 0}},
            {Qt::Key_F7, {98, 0}},       {Qt::Key_F8, {100, 0}},     {Qt::Key_F9, {101, 0}},
            {Qt::Key_F10, {109, 0}},     {Qt::Key_F11, {103, 0}},    {Qt::Key_F12, {111, 0}},
        };
        // Letters: A S D F H G Z X C V _ B Q W E R Y T from code 0 on, then the rest.
        const std::pair<char, std::uint32_t> letters[] = {
            {'A', 0},  {'S', 1},  {'D', 2},  {'F', 3},  {'H', 4},  {'G', 5},  {'Z', 6},  {'X', 7},  {'C', 8},
            {'V', 9},  {'B', 11}, {'Q', 12}, {'W', 13}, {'E', 14}, {'R', 15}, {'Y', 16}, {'T', 17}, {'O', 31},
            {'U', 32}, {'I', 34}, {'P', 35}, {'L', 37}, {'J', 38}, {'K', 40}, {'N', 45}, {'M', 46}};
        // Qt's value for a letter key is the code of its capital (Qt::Key_A is 65, 'A'), so the
        // character itself serves as the map key.
        for (auto [c, code] : letters) m[c] = {code, c};
        // Each character key with its shifted character.
        const std::tuple<char, char, std::uint32_t> keys[] = {
            {'1', '!', 18}, {'2', '@', 19}, {'3', '#', 20}, {'4', '$', 21}, {'5', '%', 23}, {'6', '^', 22},
            {'7', '&', 26}, {'8', '*', 28}, {'9', '(', 25}, {'0', ')', 29}, {'=', '+', 24}, {'-', '_', 27},
            {']', '}', 30}, {'[', '{', 33}, {'\'', '"', 39}, {';', ':', 41}, {'\\', '|', 42}, {',', '<', 43},
            {'/', '?', 44}, {'.', '>', 47}, {'`', '~', 50}};
        // Both characters lead to one place: Shift+1 arrives as '!' and is recorded with code 18
        // and the character '1', just like 1 alone.
        for (auto [plain, shifted, code] : keys) {
            m[plain] = {code, plain};
            m[shifted] = {code, plain};
        }
        return m;
    }();
    return places;
}

}  // namespace

// A key the table lacks leaves keyCode and characters empty, while the modifiers are still filled
// in.
RecordedKey recordedKey(const QKeyEvent& event) {
    RecordedKey key;
    const Qt::KeyboardModifiers mods = event.modifiers();
    if (mods & Qt::ControlModifier) key.carbonModifiers |= HotKeyChoice::controlMask;
    if (mods & Qt::AltModifier) key.carbonModifiers |= HotKeyChoice::optionMask;
    if (mods & Qt::ShiftModifier) key.carbonModifiers |= HotKeyChoice::shiftMask;
    if (mods & Qt::MetaModifier) key.carbonModifiers |= HotKeyChoice::commandMask;
    const auto place = keyPlaces().find(event.key());
    if (place != keyPlaces().end()) {
        // The code is optional because 0 is a real one, that of A; absence can't be told by a
        // zero.
        key.keyCode = place->second.code;
        if (place->second.character) key.characters = QString(QChar::fromLatin1(place->second.character));
    }
    return key;
}

std::optional<HotKeyChoice> hotKeyChoice(const RecordedKey& key) {
    constexpr std::uint32_t needed = HotKeyChoice::controlMask | HotKeyChoice::optionMask | HotKeyChoice::commandMask;
    // Shift alone isn't enough, since it belongs to ordinary typing. The second test asks whether
    // there is a code at all, so A with its code 0 passes.
    if (!(key.carbonModifiers & needed) || !key.keyCode) return std::nullopt;
    QString prefix;
    std::uint32_t mask = 0;
    // The order here is the order of the signs in the label. The mask is gathered from the same
    // four bits, so any other bit in the press is dropped.
    const std::pair<std::uint32_t, QChar> glyphs[] = {{HotKeyChoice::controlMask, QChar(0x2303)},
                                                      {HotKeyChoice::optionMask, QChar(0x2325)},
                                                      {HotKeyChoice::shiftMask, QChar(0x21E7)},
                                                      {HotKeyChoice::commandMask, QChar(0x2318)}};
    for (auto [bit, glyph] : glyphs) {
        if (!(key.carbonModifiers & bit)) continue;
        prefix += glyph;
        mask |= bit;
    }
    const auto named = keyNames().find(*key.keyCode);
    // A name from the table goes before the characters, which are raised to capitals.
    const QString name = named != keyNames().end() ? named->second : key.characters.toUpper();
    if (name.isEmpty()) return std::nullopt;
    // Ctrl+Shift+1 becomes the control and shift signs, a space and "1", with code 18 and those
    // two bits.
    return HotKeyChoice{prefix + u' ' + name, *key.keyCode, mask};
}

// Looks at the key that went down, not at the modifiers held: Ctrl+A is false at the press of A.
// The lock keys count too, though recordedKey has no bit for them.
bool isModifierKey(const QKeyEvent& event) {
    switch (event.key()) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

}  // namespace pellora
