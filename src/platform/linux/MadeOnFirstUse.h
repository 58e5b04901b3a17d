#pragma once

#include "platform/GlobalHotKey.h"
#include "platform/SessionInput.h"

#include <memory>
#include <mutex>

// Backends that open X connections of their own when they are made, made only when first used:
// the start shows the status item before it waits on the X server for them.
namespace pellora::platform::linux_backend {

template <typename Backend>
class OnFirstUse {
public:
    Backend& get() const {
        std::call_once(m_made, [this] { m_backend = std::make_unique<Backend>(); });
        return *m_backend;
    }

private:
    mutable std::once_flag m_made;
    mutable std::unique_ptr<Backend> m_backend;
};

template <typename Backend>
class HotKeyOnFirstUse final : public GlobalHotKey {
public:
    void setHandler(std::function<void()> handler) override { m_backend.get().setHandler(std::move(handler)); }
    bool registerKey(std::uint32_t keyCode, std::uint32_t carbonModifiers) override {
        return m_backend.get().registerKey(keyCode, carbonModifiers);
    }
    void unregisterKey() override { m_backend.get().unregisterKey(); }
    QString unavailableReason() const override { return m_backend.get().unavailableReason(); }

private:
    OnFirstUse<Backend> m_backend;
};

template <typename Backend>
class SessionInputOnFirstUse final : public SessionInput {
public:
    QString unavailableReason() override { return m_backend.get().unavailableReason(); }
    std::uint64_t modifierFlags() override { return m_backend.get().modifierFlags(); }
    bool mouseButtonDown() override { return m_backend.get().mouseButtonDown(); }
    bool isKeyDown(std::uint16_t macKeyCode) override { return m_backend.get().isKeyDown(macKeyCode); }
    std::uint32_t keyDownCount() override { return m_backend.get().keyDownCount(); }
    std::uint32_t clickCount() override { return m_backend.get().clickCount(); }
    bool setOptionDownHandler(std::function<void()> handler) override {
        return m_backend.get().setOptionDownHandler(std::move(handler));
    }

private:
    OnFirstUse<Backend> m_backend;
};

}  // namespace pellora::platform::linux_backend
