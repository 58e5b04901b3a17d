#include "core/Quitting.h"

#include <condition_variable>
#include <map>
#include <mutex>

namespace pellora::quitting {

namespace {

struct State {
    std::mutex mutex;
    std::condition_variable released;
    bool begun = false;
    int holds = 0;
    int lastCut = 0;
    std::map<int, std::function<void()>> cuts;
};

// Never destroyed: a worker may still give its hold back while the process ends.
State& state() {
    static State* s = new State;
    return *s;
}

}  // namespace

Hold::Hold() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.begun) return;
    ++s.holds;
    m_held = true;
}

Hold::~Hold() {
    if (!m_held) return;
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (--s.holds == 0) s.released.notify_all();
}

Cut::Cut(std::function<void()> cut) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.begun) {
        cut();
        return;
    }
    m_id = ++s.lastCut;
    s.cuts.emplace(m_id, std::move(cut));
}

Cut::~Cut() {
    if (m_id == 0) return;
    State& s = state();
    // Waits while the quit is running this cut: what it reaches stays until it has returned.
    std::lock_guard lock(s.mutex);
    s.cuts.erase(m_id);
}

bool begun() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.begun;
}

bool begin(std::chrono::milliseconds limit) {
    State& s = state();
    std::unique_lock lock(s.mutex);
    s.begun = true;
    // Under the lock, so that no cut's owner goes while it runs; cuts only signal and post.
    for (auto& [id, cut] : s.cuts) cut();
    s.cuts.clear();
    return s.released.wait_for(lock, limit, [&s] { return s.holds == 0; });
}

bool settled() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.holds == 0;
}

}  // namespace pellora::quitting
