#pragma once

#include "core/HotKeyChoice.h"

#include <functional>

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

private:
    std::function<void()> m_callback;
    bool m_registered = false;
};

}  // namespace pellora
