#include "platform/linux/MacKeys.h"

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

}  // namespace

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
