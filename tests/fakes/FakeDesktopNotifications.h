#pragma once

#include "platform/DesktopNotifications.h"

#include <utility>
#include <vector>

namespace pellora::fakes {

// Records what it was asked to show; reports `shown` at once.
class FakeDesktopNotifications final : public platform::DesktopNotifications {
public:
    void notify(const QString& summary, const QString& body, std::function<void(bool shown)> done) override {
        notes.emplace_back(summary, body);
        if (done) done(shown);
    }

    bool shown = true;
    std::vector<std::pair<QString, QString>> notes;
};

}  // namespace pellora::fakes
