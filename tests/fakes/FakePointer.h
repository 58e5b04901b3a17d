#pragma once

#include "platform/Pointer.h"

#include <functional>

namespace pellora::fakes {

// A pointer the test moves by hand. move() and setButton() report the motion, as the session
// does; setting the fields alone moves it silently.
class FakePointer final : public platform::Pointer {
public:
    std::optional<platform::PointerState> state() override {
        ++reads;
        if (!available) return std::nullopt;
        return platform::PointerState{location, buttonHeld};
    }
    QString unavailableReason() const override {
        return available ? QString() : QStringLiteral("The pointer position isn't available on this system.");
    }
    bool setMotionHandler(std::function<void()> handler) override {
        const bool reports = available && reportsMotion;
        m_moved = reports ? std::move(handler) : nullptr;
        return reports;
    }

    void move(QPoint to) {
        location = to;
        report();
    }
    void setButton(bool held) {
        buttonHeld = held;
        report();
    }
    void report() {
        if (m_moved) m_moved();
    }

    QPoint location;
    bool buttonHeld = false;
    bool available = true;
    // False: a session that can't report motion (its watchers poll).
    bool reportsMotion = true;
    int reads = 0;

private:
    std::function<void()> m_moved;
};

}  // namespace pellora::fakes
