#include "core/Idle.h"

#include "core/Scheduler.h"

#include <ctime>
#include <memory>
#include <utility>

namespace pellora::idle {

namespace {

// std::clock: every thread of the process, not only the calling one.
std::chrono::microseconds processCpu() {
    return std::chrono::microseconds(static_cast<long long>(double(std::clock()) * 1e6 / CLOCKS_PER_SEC));
}

struct Watch {
    std::function<void()> task;
    CpuClock cpu;
    std::chrono::microseconds used{};
    Scheduler::TimePoint latest;
};

// One check a while from now; the watch lives as long as a check is pending.
void checkLater(std::shared_ptr<Watch> w, const QObject* context) {
    // (The scheduler drops the check when the context is gone, so the pointer is never used then.)
    Scheduler::current().after(kCheckEvery, context, [w, context] {
        const auto used = w->cpu();
        const bool quiet = used - std::exchange(w->used, used) < kBusyPerCheck;
        if (quiet || Scheduler::current().now() >= w->latest) return w->task();
        checkLater(w, context);
    });
}

}  // namespace

void whenIdle(const QObject* context, std::function<void()> task, CpuClock cpu) {
    auto w = std::make_shared<Watch>();
    w->task = std::move(task);
    w->cpu = cpu ? std::move(cpu) : CpuClock(processCpu);
    w->used = w->cpu();
    w->latest = Scheduler::current().now() + kLatest;
    checkLater(std::move(w), context);
}

}  // namespace pellora::idle
