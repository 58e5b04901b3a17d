#include "setup/PermissionsPasses.h"

#include "platform/Platform.h"
#include "setup/Background.h"

#include <mutex>
#include <set>

namespace pellora {

namespace permissions_probe {

namespace {

// The targets whose query thread runs; an entry lives exactly as long as its query.
std::mutex& lock() {
    static std::mutex m;
    return m;
}
std::set<QString>& running() {
    static std::set<QString> s;
    return s;
}

Permissions::State stateOf(platform::Privacy::Consent c) {
    switch (c) {
    case platform::Privacy::Consent::granted: return Permissions::State::granted;
    case platform::Privacy::Consent::denied: return Permissions::State::denied;
    case platform::Privacy::Consent::notAsked: return Permissions::State::notAsked;
    case platform::Privacy::Consent::unknown: return Permissions::State::unknown;
    }
    return Permissions::State::unknown;
}

}  // namespace

void probe(Permissions& owner, const QString& bundleID, bool ask, double timeout,
           std::function<void(Permissions::State)> done) {
    bool started = false;
    {
        std::lock_guard guard(lock());
        started = running().insert(bundleID).second;
    }
    if (!started) {
        done(Permissions::State::noAnswer);
        return;
    }
    const auto privacy = platform::services().privacy;
    background::run<Permissions::State>(
        &owner, timeout,
        [privacy, bundleID, ask] {
            const auto state = privacy ? stateOf(privacy->consent(bundleID, ask)) : Permissions::State::unknown;
            std::lock_guard guard(lock());
            running().erase(bundleID);
            return state;
        },
        [done = std::move(done)](std::optional<Permissions::State> state) {
            done(state.value_or(Permissions::State::noAnswer));
        });
}

bool inFlight(const QString& bundleID) {
    std::lock_guard guard(lock());
    return running().count(bundleID) > 0;
}

}  // namespace permissions_probe

Permissions::RefreshPass::RefreshPass(Permissions& owner, std::vector<Target> targets)
    : m_owner(owner), m_targets(std::move(targets)) {}

void Permissions::RefreshPass::start() { next(); }

void Permissions::RefreshPass::next() {
    if (m_index == m_targets.size()) {
        m_owner.mergeRefresh(m_results);
        return;
    }
    const QString id = m_targets[m_index].bundleID;
    permissions_probe::probe(m_owner, id, false, kProbeTimeout, [self = shared_from_this(), id](State s) {
        self->m_results[id] = s;
        ++self->m_index;
        self->next();
    });
}

Permissions::RequestPass::RequestPass(Permissions& owner, std::vector<Target> pending)
    : m_owner(owner), m_pending(std::move(pending)) {}

void Permissions::RequestPass::start() { next(); }

void Permissions::RequestPass::next() {
    if (m_owner.m_cancelled || m_index == m_pending.size()) {
        // The pass's last step, like each of its others, comes on a later turn of the main queue.
        QMetaObject::invokeMethod(&m_owner, [self = shared_from_this()] { self->end(); }, Qt::QueuedConnection);
        return;
    }
    m_owner.setProgress(QStringLiteral("Opening ") + current().name + QStringLiteral(" in the background…"));
    // A target that runs already (or can't be found) is asked as it is, and never quit.
    const auto privacy = platform::services().privacy;
    const QString id = current().bundleID;
    background::run<bool>(
        &m_owner,
        [privacy, id] {
            return privacy && privacy->launchState(id) == platform::Privacy::Launch::notRunning &&
                   privacy->isInstalled(id);
        },
        [self = shared_from_this()](bool start) {
            if (start) self->launch();
            else self->asked(false);
        });
}

void Permissions::RequestPass::launch() {
    const auto privacy = platform::services().privacy;
    const QString id = current().bundleID;
    // A refused or slow launch still leads to the question.
    background::run<bool>(
        &m_owner, kLaunchWait, [privacy, id] { return privacy->launchHidden(id); },
        [self = shared_from_this()](std::optional<bool>) {
            self->m_launchDeadline = Scheduler::current().now() + seconds(kLaunchWait);
            self->pollLaunch();
        });
}

void Permissions::RequestPass::pollLaunch() {
    const auto privacy = platform::services().privacy;
    const QString id = current().bundleID;
    background::run<bool>(
        &m_owner, [privacy, id] { return privacy->launchState(id) == platform::Privacy::Launch::running; },
        [self = shared_from_this()](bool launched) {
            auto& scheduler = Scheduler::current();
            if (launched || scheduler.now() >= self->m_launchDeadline) {
                scheduler.after(seconds(kLaunchSettle), &self->m_owner, [self] { self->asked(true); });
                return;
            }
            scheduler.after(seconds(kLaunchPoll), &self->m_owner, [self] { self->pollLaunch(); });
        });
}

void Permissions::RequestPass::asked(bool launched) {
    if (m_owner.m_cancelled) {
        quitIfLaunched(launched);
        end();
        return;
    }
    const Target target = current();
    m_owner.setProgress(QStringLiteral("Waiting for you to answer about ") + target.name + QStringLiteral("…"));
    permissions_probe::probe(m_owner, target.bundleID, true, kAskTimeout,
                             [self = shared_from_this(), target, launched](State s) {
                                 self->quitIfLaunched(launched);
                                 // Written as it came: a silent user shows as no answer.
                                 self->m_owner.writeState(target.bundleID, s);
                                 ++self->m_index;
                                 self->next();
                             });
}

void Permissions::RequestPass::quitIfLaunched(bool launched) {
    if (!launched) return;
    const auto privacy = platform::services().privacy;
    const QString id = current().bundleID;
    if (!privacy) return;
    std::thread([privacy, id] { privacy->terminate(id); }).detach();
}

void Permissions::RequestPass::end() { m_owner.passEnded(); }

}  // namespace pellora
