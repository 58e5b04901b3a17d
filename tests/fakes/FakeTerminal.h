#pragma once

#include "platform/Terminal.h"

#include <QTimer>

#include <vector>

namespace pellora::fakes {

// Records each command a window was opened for, and answers `failure` on the next turn of the
// event loop, as the real one answers later. `missing` stands for a desktop without a terminal.
class FakeTerminal final : public platform::Terminal {
public:
    QString unavailableReason() override { return missing; }
    void open(const QStringList& command, std::function<void(std::optional<QString>)> done) override {
        opened.push_back(command);
        if (done) QTimer::singleShot(0, [done, f = failure] { done(f); });
    }

    QString missing;
    std::optional<QString> failure;
    std::vector<QStringList> opened;
};

}  // namespace pellora::fakes
