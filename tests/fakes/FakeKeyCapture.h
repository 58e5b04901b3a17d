#pragma once

#include "platform/KeyCapture.h"

#include <vector>

namespace pellora::fakes {

// A keyboard capture the test feeds key events to; it records what the handler decided.
class FakeKeyCapture final : public platform::KeyCapture {
public:
    bool start(Handler handler) override {
        ++starts;
        if (!available) return false;
        m_handler = std::move(handler);
        m_capturing = true;
        return true;
    }
    void stop() override {
        if (m_capturing) ++stops;
        m_capturing = false;
        m_handler = nullptr;
    }
    bool capturing() const override { return m_capturing; }

    // One key event; returns whether it was swallowed (false also when nothing captures).
    bool send(const platform::CapturedKey& key) {
        if (!m_handler) return false;
        const bool swallowed = m_handler(key);
        if (!swallowed && key.down) passed.push_back(key);
        return swallowed;
    }
    // A press and its release of a key that types `characters`.
    bool press(std::uint16_t code, const QString& characters = {}, bool repeat = false) {
        return send({code, true, repeat, characters});
    }
    bool release(std::uint16_t code, const QString& characters = {}) { return send({code, false, false, characters}); }

    bool available = true;
    int starts = 0;
    int stops = 0;
    std::vector<platform::CapturedKey> passed;

private:
    Handler m_handler;
    bool m_capturing = false;
};

}  // namespace pellora::fakes
