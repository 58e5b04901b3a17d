#pragma once

#include <QString>

#include <cstdint>
#include <functional>

namespace pellora::platform {

// One system-wide key combination that reaches the application whatever window has the focus.
// Keys are Mac virtual key codes and modifiers the Carbon masks (control 0x1000, option 0x800,
// shift 0x200, command 0x100); the backend translates both. Main thread only.
class GlobalHotKey {
public:
    GlobalHotKey() = default;
    GlobalHotKey(const GlobalHotKey&) = delete;
    GlobalHotKey& operator=(const GlobalHotKey&) = delete;
    virtual ~GlobalHotKey() = default;

    // Called on the main thread at every press of the registered combination.
    virtual void setHandler(std::function<void()> handler) = 0;
    // Registers the combination in place of any registered one. False when another program holds
    // it, the key has no equivalent here, or hot keys are not available (then nothing is left
    // registered).
    virtual bool registerKey(std::uint32_t keyCode, std::uint32_t carbonModifiers) = 0;
    virtual void unregisterKey() = 0;
    // Empty while hot keys can be registered; otherwise a sentence saying why not.
    virtual QString unavailableReason() const = 0;
};

}  // namespace pellora::platform
