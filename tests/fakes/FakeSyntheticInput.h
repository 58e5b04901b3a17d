#pragma once

#include "platform/SyntheticInput.h"

#include <QStringList>

#include <mutex>

namespace pellora::fakes {

// Records every event as a line ("move 10,20", "down left 1", "key 36 down 0x20000", "type abc",
// "scroll -5 0"), in order; `log` may be shared with the test's record of pauses.
class FakeSyntheticInput final : public platform::SyntheticInput {
public:
    explicit FakeSyntheticInput(std::shared_ptr<QStringList> sharedLog = std::make_shared<QStringList>())
        : log(std::move(sharedLog)) {}

    QString unavailableReason() override { return reason; }
    bool moveMouse(QPointF to) override { return record(QStringLiteral("move %1,%2").arg(to.x()).arg(to.y())); }
    bool mouseButton(Button button, bool down, QPointF, int clickState) override {
        return record(QStringLiteral("%1 %2 %3")
                          .arg(down ? "down" : "up", button == Button::left ? "left" : "right")
                          .arg(clickState));
    }
    bool key(std::uint16_t code, std::uint64_t flags, bool down) override {
        return record(QStringLiteral("key %1 %2 0x%3").arg(code).arg(down ? "down" : "up").arg(flags, 0, 16));
    }
    bool typeText(const QString& text) override {
        if (failTypingAfter >= 0 && typedChunks++ >= failTypingAfter) return false;
        return record(QStringLiteral("type ") + text);
    }
    QString untypeable(const QString& text) override {
        for (const QChar c : text)
            if (refused.contains(c)) return QStringLiteral("Can't type \"%1\".").arg(c);
        return {};
    }
    bool scroll(int vertical, int horizontal) override {
        return record(QStringLiteral("scroll %1 %2").arg(vertical).arg(horizontal));
    }

    QStringList events() {
        std::lock_guard lock(m_mutex);
        return *log;
    }

    std::shared_ptr<QStringList> log;
    QString reason;          // non-empty: unavailable
    QString refused;         // characters untypeable() refuses
    int failTypingAfter = -1;  // typeText fails from this chunk on

private:
    bool record(const QString& line) {
        std::lock_guard lock(m_mutex);
        log->append(line);
        return true;
    }
    std::mutex m_mutex;
    int typedChunks = 0;
};

}  // namespace pellora::fakes
