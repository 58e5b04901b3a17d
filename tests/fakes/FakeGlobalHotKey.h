#pragma once

#include "platform/GlobalHotKey.h"

#include <optional>
#include <set>
#include <utility>

namespace pellora::fakes {

// Hot keys as a set of taken combinations; press() fires the handler when ours is registered.
class FakeGlobalHotKey final : public platform::GlobalHotKey {
public:
    void setHandler(std::function<void()> handler) override { m_handler = std::move(handler); }
    bool registerKey(std::uint32_t keyCode, std::uint32_t mods) override {
        registered.reset();
        ++registrations;
        if (!reason.isEmpty() || taken.count({keyCode, mods})) return false;
        registered = std::make_pair(keyCode, mods);
        return true;
    }
    void unregisterKey() override { registered.reset(); }
    QString unavailableReason() const override { return reason; }

    bool press() {
        if (!registered || !m_handler) return false;
        m_handler();
        return true;
    }

    std::set<std::pair<std::uint32_t, std::uint32_t>> taken;  // held by "another app"
    QString reason;  // set: no hot keys on this desktop at all
    std::optional<std::pair<std::uint32_t, std::uint32_t>> registered;
    int registrations = 0;

private:
    std::function<void()> m_handler;
};

}  // namespace pellora::fakes
