#pragma once

#include "platform/KeyCapture.h"

#include <array>
#include <bitset>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace pellora::platform::linux_backend {

// Watches the keys of the X display named by $DISPLAY on a connection of its own, read on the
// main thread. The wanted keys are taken with passive grabs on the root window (with Alt held,
// as the wheel is only open then, and any lock keys), so only those keys ever come to us; every
// other key is left alone and noticed through XInput 2 raw key presses. Never the whole keyboard
// and never a key sent again: a key reaches its window and the window manager's bindings as the
// server delivers it. Keys are described by their position in the keymap (XKB key names) and the
// characters the current layout gives them; held keys repeat as presses without releases.
class X11KeyCapture final : public KeyCapture {
public:
    X11KeyCapture();
    ~X11KeyCapture() override;

    bool start(Filter wanted, Handler handler) override;
    void rechoose() override;
    void stop() override;
    bool capturing() const override { return m_capturing; }

private:
    bool open();
    void readKeymap();
    void grabKeys();
    void ungrabKeys();
    void selectRawKeys(bool on);
    void readEvents();
    bool readQueued();
    CapturedKey describe(unsigned int code, unsigned int state, bool down) const;
    void report(const CapturedKey& key);

    void* m_display = nullptr;  // Display*
    void* m_keymap = nullptr;   // XkbDescPtr of the keymap read at start
    bool m_tried = false;
    int m_xiOpcode = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    Filter m_wanted;
    Handler m_handler;
    bool m_capturing = false;
    int m_group = 0;
    std::array<std::uint16_t, 256> m_positions{};
    std::bitset<256> m_modifiers;  // keycodes of the modifier keys, locks included
    std::bitset<256> m_grabbed;    // keycodes taken now
    std::bitset<256> m_down;       // taken keys held, for telling repeats
    std::vector<unsigned int> m_unclaimed;  // raw presses of taken keys whose own press hasn't come
};

}  // namespace pellora::platform::linux_backend
