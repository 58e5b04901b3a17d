#pragma once

#include "platform/RunningApps.h"

#include <QStringList>

#include <functional>
#include <map>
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
    QString appName(const QString& name) override {
        std::lock_guard lock(m_mutex);
        const auto it = installedNames.find(name);
        return it == installedNames.end() ? name : it->second;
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

    platform::AppOpening openEntry(const QString& entryFile) override {
        std::lock_guard lock(m_mutex);
        openedEntries.append(entryFile);
        if (const auto e = openErrors.find(entryFile); e != openErrors.end()) return {std::nullopt, e->second};
        for (const auto& a : apps)
            if (a.bundlePath == entryFile) {
                frontPid = a.pid;
                return {a, {}};
            }
        return {};
    }
    QStringList windowTitles(qint64 pid) override {
        std::lock_guard lock(m_mutex);
        const auto it = titles.find(pid);
        return it == titles.end() ? QStringList() : it->second;
    }
    QStringList appWindowTitles(const QStringList& appIDs) override {
        std::lock_guard lock(m_mutex);
        QStringList out;
        for (const QString& id : appIDs)
            if (const auto it = appTitles.find(id); it != appTitles.end()) out << it->second;
        return out;
    }
    std::optional<platform::AppWindow> frontWindow(qint64 pid) override {
        std::lock_guard lock(m_mutex);
        ++windowLookups;
        const auto it = windows.find(pid);
        if (it == windows.end()) return std::nullopt;
        return it->second;
    }
    bool restoreWindow(const platform::AppWindow& window) override {
        std::lock_guard lock(m_mutex);
        windowCalls.append(QStringLiteral("restore %1").arg(window.id));
        return true;
    }
    bool moveWindow(const platform::AppWindow& window, const QPointF& topLeft) override {
        std::lock_guard lock(m_mutex);
        windowCalls.append(QStringLiteral("move %1 to %2,%3").arg(window.id).arg(topLeft.x()).arg(topLeft.y()));
        return true;
    }
    bool raiseWindow(const platform::AppWindow& window) override {
        std::lock_guard lock(m_mutex);
        windowCalls.append(QStringLiteral("raise %1").arg(window.id));
        return true;
    }

    void setFront(qint64 pid) {
        std::lock_guard lock(m_mutex);
        frontPid = pid;
    }

    std::vector<platform::RunningApp> apps;
    std::map<qint64, QStringList> titles;  // window titles by process
    std::map<QString, QStringList> appTitles;  // window titles by desktop-file id
    qint64 frontPid = 0;
    QString reason;
    QStringList opened;
    int frontChecks = 0;
    std::function<std::optional<QString>(const QString&)> onOpen;
    std::map<QString, QString> installedNames;  // what appName makes of a shorter name
    // The wheel's side: entries opened, windows by process, and what was done to them.
    QStringList openedEntries;
    std::map<QString, QString> openErrors;  // entries that can't be opened, with the reason given
    std::map<qint64, platform::AppWindow> windows;
    QStringList windowCalls;
    int windowLookups = 0;

private:
    std::mutex m_mutex;
};

}  // namespace pellora::fakes
