#include "app/HotKey.h"

#include "platform/Platform.h"

namespace pellora {

HotKey::HotKey(std::function<void()> callback) : m_callback(std::move(callback)) {
    // One handler for the process: only one combination is ever registered.
    platform::services().hotKey->setHandler([this] {
        if (m_callback) m_callback();
    });
}

bool HotKey::registerKey(std::uint32_t keyCode, std::uint32_t carbonModifiers) {
    auto& keys = *platform::services().hotKey;
    if (m_registered) unregisterKey();
    m_lent = false;
    m_registered = keys.registerKey(keyCode, carbonModifiers);
    m_keyCode = keyCode;
    m_modifiers = carbonModifiers;
    return m_registered;
}

void HotKey::unregisterKey() {
    m_lent = false;
    if (!m_registered) return;
    platform::services().hotKey->unregisterKey();
    m_registered = false;
}

std::optional<std::uint32_t> HotKey::lendAltKey() {
    if (!m_registered || m_modifiers != HotKeyChoice::optionMask) return std::nullopt;
    unregisterKey();
    m_lent = true;
    return m_keyCode;
}

bool HotKey::takeBack() {
    if (!m_lent) return true;
    return registerKey(m_keyCode, m_modifiers);
}

}  // namespace pellora
