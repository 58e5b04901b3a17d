#include "convert/RunningTools.h"

#include "convert/DiskRoom.h"
#include "convert/FileConverter.h"
#include "convert/OutputNames.h"

#include <QStringList>

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <csignal>

namespace pellora::FileConverter {

namespace {

// How often the room on a running tool's disk is looked at.
constexpr std::chrono::milliseconds kWatchEvery{500};
// How long tools asked to end at the quit get before they are killed.
constexpr std::chrono::milliseconds kGrace{1000};

struct Registry {
    std::mutex lock;
    std::condition_variable changed;
    std::map<pid_t, QStringList> tools;  // group → the folders its job writes into
    bool stopping = false;
    bool watching = false;
};

// Never destroyed: the watch and the conversion threads may still use it while the process ends.
Registry& registry() {
    static Registry* r = new Registry;
    return *r;
}

// While tools run, every kWatchEvery: a tool whose disk is below the margin ends with its group.
// With no tool running it sleeps until one starts.
void watch() {
    Registry& r = registry();
    std::unique_lock lock(r.lock);
    for (;;) {
        r.changed.wait(lock, [&r] { return !r.tools.empty(); });
        r.changed.wait_for(lock, kWatchEvery, [&r] { return r.tools.empty(); });
        const auto tools = r.tools;
        lock.unlock();
        std::vector<pid_t> full;
        for (const auto& [group, folders] : tools)
            for (const QString& folder : folders)
                if (!hasRoom(folder, 0)) {
                    full.push_back(group);
                    break;
                }
        lock.lock();
        // Only a group still registered: its leader hasn't been reaped, so the id is still its own.
        for (const pid_t group : full)
            if (r.tools.count(group)) ::kill(-group, SIGKILL);
    }
}

}  // namespace

namespace running_tools {

void started(pid_t group) {
    Registry& r = registry();
    std::lock_guard lock(r.lock);
    if (r.stopping) ::kill(-group, SIGKILL);
    r.tools[group] = Outputs::foldersInUse();
    if (!r.watching) {
        r.watching = true;
        std::thread(watch).detach();
    }
    r.changed.notify_all();
}

void ended(pid_t group) {
    Registry& r = registry();
    std::lock_guard lock(r.lock);
    r.tools.erase(group);
    r.changed.notify_all();
}

}  // namespace running_tools

bool stopAll(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    Registry& r = registry();
    {
        std::unique_lock lock(r.lock);
        r.stopping = true;
        for (const auto& [group, folders] : r.tools) ::kill(-group, SIGTERM);
        if (!r.changed.wait_for(lock, kGrace, [&r] { return r.tools.empty(); }))
            for (const auto& [group, folders] : r.tools) ::kill(-group, SIGKILL);
    }
    // Jobs not begun yet never begin; each running one unwinds now and removes what it reserved
    // and staged.
    threads().clear();
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    return threads().waitForDone(std::max<int>(0, int(left.count())));
}

bool stopping() {
    Registry& r = registry();
    std::lock_guard lock(r.lock);
    return r.stopping;
}

void resumeAfterStop() {
    Registry& r = registry();
    std::lock_guard lock(r.lock);
    r.stopping = false;
}

}  // namespace pellora::FileConverter
