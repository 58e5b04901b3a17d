#pragma once

#include "platform/KeyCapture.h"

#include <set>
#include <vector>

namespace pellora::fakes {

// A key capture the test feeds key events to. Like the real one it takes only what the filter
// wants: those keys' presses and releases are reported as taken; the presses of other keys are
// reported as gone on (and kept in `passed`), their releases not at all.
class FakeKeyCapture final : public platform::KeyCapture {
public:
    bool start(Filter wanted, Handler handler) override {
        ++starts;
        if (!available) return false;
        m_wanted = std::move(wanted);
        m_handler = std::move(handler);
        m_capturing = true;
        return true;
    }
    void rechoose() override {
        if (m_capturing) ++rechooses;
    }
    void stop() override {
        if (m_capturing) ++stops;
        m_capturing = false;
        m_wanted = nullptr;
        m_handler = nullptr;
    }
    bool capturing() const override { return m_capturing; }

    // One key event; returns whether it was taken (false also when nothing captures).
    bool send(platform::CapturedKey key) {
        if (!m_handler) return false;
        key.taken = m_wanted && m_wanted(platform::CapturedKey{key.macKeyCode, true, false, key.characters}) &&
                    !heldElsewhere.count(key.macKeyCode);
        if (!key.taken && key.down) passed.push_back(key);
        if (key.taken || key.down) m_handler(key);
        return key.taken;
    }
    bool press(std::uint16_t code, const QString& characters = {}, bool repeat = false) {
        return send({code, true, repeat, characters});
    }
    bool release(std::uint16_t code, const QString& characters = {}) { return send({code, false, false, characters}); }

    bool available = true;
    int starts = 0;
    int stops = 0;
    int rechooses = 0;
    std::vector<platform::CapturedKey> passed;
    // Keys another client (the desktop) holds with Alt: wanted, yet they go on.
    std::set<std::uint16_t> heldElsewhere;

private:
    Filter m_wanted;
    Handler m_handler;
    bool m_capturing = false;
};

}  // namespace pellora::fakes
