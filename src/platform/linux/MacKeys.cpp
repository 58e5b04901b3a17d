#include "platform/linux/MacKeys.h"

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <map>

namespace pellora::platform::linux_backend {

namespace {

const std::map<std::uint16_t, unsigned long>& keysymTable() {
    static const std::map<std::uint16_t, unsigned long> keysyms = {
        // named keys
        {36, XK_Return}, {76, XK_KP_Enter}, {48, XK_Tab}, {49, XK_space}, {51, XK_BackSpace}, {117, XK_Delete},
        {53, XK_Escape}, {123, XK_Left}, {124, XK_Right}, {125, XK_Down}, {126, XK_Up}, {115, XK_Home},
        {119, XK_End}, {116, XK_Prior}, {121, XK_Next},
        {122, XK_F1}, {120, XK_F2}, {99, XK_F3}, {118, XK_F4}, {96, XK_F5}, {97, XK_F6},
        {98, XK_F7}, {100, XK_F8}, {101, XK_F9}, {109, XK_F10}, {103, XK_F11}, {111, XK_F12},
        // the US layout's characters
        {0, XK_a}, {1, XK_s}, {2, XK_d}, {3, XK_f}, {4, XK_h}, {5, XK_g}, {6, XK_z}, {7, XK_x},
        {8, XK_c}, {9, XK_v}, {11, XK_b}, {12, XK_q}, {13, XK_w}, {14, XK_e}, {15, XK_r}, {16, XK_y},
        {17, XK_t}, {18, XK_1}, {19, XK_2}, {20, XK_3}, {21, XK_4}, {22, XK_6}, {23, XK_5}, {24, XK_equal},
        {25, XK_9}, {26, XK_7}, {27, XK_minus}, {28, XK_8}, {29, XK_0}, {30, XK_bracketright}, {31, XK_o},
        {32, XK_u}, {33, XK_bracketleft}, {34, XK_i}, {35, XK_p}, {37, XK_l}, {38, XK_j}, {39, XK_apostrophe},
        {40, XK_k}, {41, XK_semicolon}, {42, XK_backslash}, {43, XK_comma}, {44, XK_slash}, {45, XK_n},
        {46, XK_m}, {47, XK_period}, {50, XK_grave},
    };
    return keysyms;
}

// The ANSI positions behind the codes above.
const std::map<std::uint16_t, std::string_view>& keyNameTable() {
    static const std::map<std::uint16_t, std::string_view> names = {
        {36, "RTRN"}, {76, "KPEN"}, {48, "TAB"}, {49, "SPCE"}, {51, "BKSP"}, {117, "DELE"}, {53, "ESC"},
        {123, "LEFT"}, {124, "RGHT"}, {125, "DOWN"}, {126, "UP"}, {115, "HOME"}, {119, "END"}, {116, "PGUP"},
        {121, "PGDN"}, {122, "FK01"}, {120, "FK02"}, {99, "FK03"}, {118, "FK04"}, {96, "FK05"}, {97, "FK06"},
        {98, "FK07"}, {100, "FK08"}, {101, "FK09"}, {109, "FK10"}, {103, "FK11"}, {111, "FK12"},
        {0, "AC01"}, {1, "AC02"}, {2, "AC03"}, {3, "AC04"}, {4, "AC06"}, {5, "AC05"}, {6, "AB01"}, {7, "AB02"},
        {8, "AB03"}, {9, "AB04"}, {11, "AB05"}, {12, "AD01"}, {13, "AD02"}, {14, "AD03"}, {15, "AD04"},
        {16, "AD06"}, {17, "AD05"}, {18, "AE01"}, {19, "AE02"}, {20, "AE03"}, {21, "AE04"}, {22, "AE06"},
        {23, "AE05"}, {24, "AE12"}, {25, "AE09"}, {26, "AE07"}, {27, "AE11"}, {28, "AE08"}, {29, "AE10"},
        {30, "AD12"}, {31, "AD09"}, {32, "AD07"}, {33, "AD11"}, {34, "AD08"}, {35, "AD10"}, {37, "AC09"},
        {38, "AC07"}, {39, "AC11"}, {40, "AC08"}, {41, "AC10"}, {42, "BKSL"}, {43, "AB08"}, {44, "AB10"},
        {45, "AB06"}, {46, "AB07"}, {47, "AB09"}, {50, "TLDE"},
    };
    return names;
}

}  // namespace

std::optional<std::string_view> xkbKeyNameForMacKeyCode(std::uint16_t code) {
    const auto& names = keyNameTable();
    const auto it = names.find(code);
    if (it == names.end()) return std::nullopt;
    return it->second;
}

std::optional<std::uint16_t> macKeyCodeForXkbKeyName(std::string_view name) {
    static const std::map<std::string_view, std::uint16_t> codes = [] {
        std::map<std::string_view, std::uint16_t> m;
        for (const auto& [code, n] : keyNameTable()) m.emplace(n, code);
        return m;
    }();
    const auto it = codes.find(name);
    if (it == codes.end()) return std::nullopt;
    return it->second;
}

std::array<std::uint16_t, 256> macKeyCodesByPosition(void* display) {
    std::array<std::uint16_t, 256> out;
    out.fill(0xFFFF);
    auto* d = static_cast<Display*>(display);
    XkbDescPtr xkb = XkbGetMap(d, 0, XkbUseCoreKbd);
    if (!xkb) return out;
    if (XkbGetNames(d, XkbKeyNamesMask, xkb) == Success && xkb->names && xkb->names->keys) {
        for (int code = xkb->min_key_code; code <= xkb->max_key_code && code < 256; ++code) {
            const char* raw = xkb->names->keys[code].name;
            std::string_view name(raw, XkbKeyNameLength);
            name = name.substr(0, name.find('\0'));
            if (const auto mac = macKeyCodeForXkbKeyName(name)) out[std::size_t(code)] = *mac;
        }
    }
    XkbFreeKeyboard(xkb, 0, True);
    return out;
}

std::optional<unsigned long> keysymForMacKeyCode(std::uint16_t code) {
    const auto& keysyms = keysymTable();
    const auto it = keysyms.find(code);
    if (it == keysyms.end()) return std::nullopt;
    return it->second;
}

std::optional<std::uint16_t> macKeyCodeForKeysym(unsigned long keysym) {
    static const std::map<unsigned long, std::uint16_t> codes = [] {
        std::map<unsigned long, std::uint16_t> m;
        for (const auto& [code, sym] : keysymTable()) m.emplace(sym, code);
        m.emplace(XK_ISO_Left_Tab, 48);  // Shift+Tab
        return m;
    }();
    if (keysym >= XK_A && keysym <= XK_Z) keysym += XK_a - XK_A;
    const auto it = codes.find(keysym);
    if (it == codes.end()) return std::nullopt;
    return it->second;
}

std::optional<char32_t> characterForKeysym(unsigned long keysym) {
    if ((keysym >= 0x20 && keysym < 0x7f) || (keysym >= 0xa0 && keysym <= 0xff)) return char32_t(keysym);
    if ((keysym & 0xff000000UL) == 0x01000000UL) {
        const char32_t c = char32_t(keysym & 0x00ffffffUL);
        if (c >= 0x20 && c <= 0x10ffff && !(c >= 0x7f && c < 0xa0)) return c;
    }
    return std::nullopt;
}

std::optional<unsigned long> keysymForCharacter(char32_t c) {
    if (c == U'\t') return XK_Tab;
    if (c < 0x20 || (c >= 0x7f && c < 0xa0) || c > 0x10ffff || (c >= 0xd800 && c < 0xe000)) return std::nullopt;
    if (c < 0x100) return static_cast<unsigned long>(c);
    return 0x01000000UL | static_cast<unsigned long>(c);
}

}  // namespace pellora::platform::linux_backend
