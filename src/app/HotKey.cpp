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
    m_registered = keys.registerKey(keyCode, carbonModifiers);
    return m_registered;
}

void HotKey::unregisterKey() {
    if (!m_registered) return;
    platform::services().hotKey->unregisterKey();
    m_registered = false;
}

}  // namespace pellora
