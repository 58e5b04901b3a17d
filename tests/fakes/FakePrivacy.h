#pragma once

#include "platform/Privacy.h"

#include <QStringList>

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>

namespace pellora::fakes {

// Automation consent as the test sets it: installed and running targets, the answer each question
// gets, and questions that wait until the test releases them. Records what was asked, launched,
// quit and opened.
class FakePrivacy final : public platform::Privacy {
public:
    QString automationUnavailableReason() override {
        std::lock_guard lock(m_mutex);
        return reason;
    }
    bool isInstalled(const QString& bundleID) override {
        std::lock_guard lock(m_mutex);
        return installed.count(bundleID) > 0;
    }
    Consent consent(const QString& bundleID, bool ask) override {
        std::unique_lock lock(m_mutex);
        asked.append((ask ? QStringLiteral("ask ") : QStringLiteral("probe ")) + bundleID);
        ++m_waiting;
        m_changed.notify_all();
        m_changed.wait(lock, [&] { return !held.count(bundleID); });
        --m_waiting;
        if (ask && answers.count(bundleID)) consents[bundleID] = answers[bundleID];
        const auto it = consents.find(bundleID);
        return it == consents.end() ? Consent::unknown : it->second;
    }
    Launch launchState(const QString& bundleID) override {
        std::lock_guard lock(m_mutex);
        return running.count(bundleID) ? Launch::running : Launch::notRunning;
    }
    bool launchHidden(const QString& bundleID) override {
        std::lock_guard lock(m_mutex);
        launched.append(bundleID);
        if (launchStarts) running.insert(bundleID);
        return true;
    }
    void terminate(const QString& bundleID) override {
        std::lock_guard lock(m_mutex);
        quit.append(bundleID);
        running.erase(bundleID);
    }
    std::optional<QString> openSettingsPane(const QString& anchor) override {
        std::lock_guard lock(m_mutex);
        panes.append(anchor);
        return paneReason;
    }

    // Questions about `bundleID` wait until release().
    void hold(const QString& bundleID) {
        std::lock_guard lock(m_mutex);
        held.insert(bundleID);
    }
    void release(const QString& bundleID) {
        std::lock_guard lock(m_mutex);
        held.erase(bundleID);
        m_changed.notify_all();
    }
    void releaseAll() {
        std::lock_guard lock(m_mutex);
        held.clear();
        m_changed.notify_all();
    }
    // Blocks until `n` questions are waiting in hold (at most a few seconds).
    bool waitForHeld(int n) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return m_waiting >= n; });
    }
    // How many questions are under way (held or not).
    int waiting() {
        std::lock_guard lock(m_mutex);
        return m_waiting;
    }
    QStringList askedSoFar() { return copy(asked); }
    QStringList launchedSoFar() { return copy(launched); }
    QStringList quitSoFar() { return copy(quit); }

    // Set before use; read under the lock afterwards.
    QString reason;
    std::set<QString> installed;
    std::set<QString> running;
    std::map<QString, Consent> consents;  // what a probe reports
    std::map<QString, Consent> answers;   // what asking turns the consent into
    std::set<QString> held;
    bool launchStarts = true;  // a launched target reports running at once
    std::optional<QString> paneReason;
    QStringList asked, launched, quit, panes;

private:
    QStringList copy(const QStringList& list) {
        std::lock_guard lock(m_mutex);
        return list;
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    int m_waiting = 0;
};

}  // namespace pellora::fakes
