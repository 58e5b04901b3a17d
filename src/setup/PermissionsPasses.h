#pragma once

// The two passes of the permissions model, each a state machine on the main thread.

#include "core/Scheduler.h"
#include "setup/Permissions.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace pellora {

namespace permissions_probe {

// Asks the platform for the consent of `bundleID` on a thread of its own; `done` gets the state
// on the main thread, or `noAnswer` when `timeout` seconds pass first. While an earlier query about
// the same target still runs (also one whose caller stopped waiting), `done` gets `noAnswer` at
// once and no query starts.
void probe(Permissions& owner, const QString& bundleID, bool ask, double timeout,
           std::function<void(Permissions::State)> done);

// Whether a query about `bundleID` is running (tests).
bool inFlight(const QString& bundleID);

}  // namespace permissions_probe

// Probes the targets one after another without asking, then merges what it learnt.
class Permissions::RefreshPass : public std::enable_shared_from_this<RefreshPass> {
public:
    RefreshPass(Permissions& owner, std::vector<Target> targets);
    void start();

private:
    void next();

    Permissions& m_owner;
    std::vector<Target> m_targets;
    std::size_t m_index = 0;
    std::map<QString, State> m_results;
};

// Asks for every pending target in turn: starts it hidden when it isn't running, asks, and quits
// what it started; ends with the accessibility question.
class Permissions::RequestPass : public std::enable_shared_from_this<RequestPass> {
public:
    RequestPass(Permissions& owner, std::vector<Target> pending);
    void start();

private:
    void next();
    void launch();
    void pollLaunch();
    void asked(bool launched);
    void quitIfLaunched(bool launched);
    void end();
    const Target& current() const { return m_pending[m_index]; }

    Permissions& m_owner;
    std::vector<Target> m_pending;
    std::size_t m_index = 0;
    Scheduler::TimePoint m_launchDeadline{};
};

}  // namespace pellora
