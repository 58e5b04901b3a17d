#pragma once

#include "core/HotKeyChoice.h"

#include <functional>
#include <optional>

namespace pellora {

// The launcher's one system-wide hot key. The handler is installed once; the key itself is
// registered, re-registered and suspended by the application as the user changes it.
class HotKey {
public:
    explicit HotKey(std::function<void()> callback);

    // Replaces the registered combination; true on success.
    bool registerKey(std::uint32_t keyCode, std::uint32_t carbonModifiers);
    bool registerChoice(const HotKeyChoice& choice) { return registerKey(choice.keyCode, choice.carbonModifiers); }
    void unregisterKey();
    bool isRegistered() const { return m_registered; }

    // Lets go of a registered Alt+key combination for a while (the wheel takes that key while it
    // shows) and answers the key; nothing, and nothing changed, for any other combination.
    std::optional<std::uint32_t> lendAltKey();
    // Registers a lent combination again; false when that failed (another program took it).
    bool takeBack();

private:
    std::function<void()> m_callback;
    bool m_registered = false;
    bool m_lent = false;
    std::uint32_t m_keyCode = 0;
    std::uint32_t m_modifiers = 0;
};

}  // namespace pellora
