#pragma once

#include "platform/RunningApps.h"

#include <QStringList>

#include <functional>
#include <mutex>

namespace pellora::fakes {

// Running applications the test lists; opening calls `onOpen` (which may change the front app).
class FakeRunningApps final : public platform::RunningApps {
public:
    QString unavailableReason() override { return reason; }
    std::vector<platform::RunningApp> regularApps() override {
        std::lock_guard lock(m_mutex);
        std::vector<platform::RunningApp> out;
        for (const auto& a : apps)
            if (a.regular) out.push_back(a);
        return out;
    }
    std::optional<platform::RunningApp> frontmost() override {
        std::lock_guard lock(m_mutex);
        ++frontChecks;
        for (const auto& a : apps)
            if (a.pid == frontPid) return a;
        return std::nullopt;
    }
    std::optional<QString> open(const QString& name) override {
        std::function<std::optional<QString>(const QString&)> handler;
        {
            std::lock_guard lock(m_mutex);
            opened.append(name);
            handler = onOpen;
        }
        return handler ? handler(name) : std::nullopt;
    }

    void setFront(qint64 pid) {
        std::lock_guard lock(m_mutex);
        frontPid = pid;
    }

    std::vector<platform::RunningApp> apps;
    qint64 frontPid = 0;
    QString reason;
    QStringList opened;
    int frontChecks = 0;
    std::function<std::optional<QString>(const QString&)> onOpen;

private:
    std::mutex m_mutex;
};

}  // namespace pellora::fakes
