#pragma once

#include "platform/FileSharing.h"

#include <mutex>
#include <utility>

namespace pellora::fakes {

// The desktop's ways of sending files as the test sets them; every share is recorded (both calls
// come from worker threads).
class FakeFileSharing final : public platform::FileSharing {
public:
    std::vector<Way> ways() override {
        std::lock_guard lock(m_mutex);
        return m_offered;
    }
    std::optional<QString> share(const QString& wayId, const QStringList& paths, const LateFailure&) override {
        std::lock_guard lock(m_mutex);
        m_shared.emplace_back(wayId, paths);
        return m_failure;
    }

    void offer(std::vector<Way> ways, std::optional<QString> failure = std::nullopt) {
        std::lock_guard lock(m_mutex);
        m_offered = std::move(ways);
        m_failure = std::move(failure);
    }
    std::vector<std::pair<QString, QStringList>> shared() {
        std::lock_guard lock(m_mutex);
        return m_shared;
    }

private:
    std::mutex m_mutex;
    std::vector<Way> m_offered;
    std::optional<QString> m_failure;
    std::vector<std::pair<QString, QStringList>> m_shared;
};

}  // namespace pellora::fakes
