#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>

namespace pellora {

// The clock and the main-queue timers of the state machines (the notch panel, the hover trigger,
// the answer card's copy reset, the now-playing poll). The application runs on Qt timers; tests
// install a manual scheduler and move time themselves, so every delay is exact and instant.
// Main thread only.
class Scheduler {
public:
    using Duration = std::chrono::milliseconds;
    using TimePoint = std::chrono::steady_clock::time_point;

    // A repeating timer; it stops when destroyed.
    class Timer {
    public:
        Timer() = default;
        Timer(const Timer&) = delete;
        Timer& operator=(const Timer&) = delete;
        virtual ~Timer() = default;
        virtual Duration interval() const = 0;
    };

    Scheduler() = default;
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;
    virtual ~Scheduler() = default;

    virtual TimePoint now() const = 0;
    // Runs `task` once, `delay` from now, on the main thread; a zero delay means the next turn of
    // the main queue. With a context, the task is dropped when the context is destroyed first.
    virtual void after(Duration delay, const QObject* context, std::function<void()> task) = 0;
    // Calls `tick` every `interval` until the returned timer is destroyed (or the context is).
    virtual std::unique_ptr<Timer> every(Duration interval, const QObject* context, std::function<void()> tick) = 0;

    // The scheduler in use: the Qt one unless a test installed another.
    static Scheduler& current();
    // nullptr puts the Qt scheduler back.
    static void install(std::shared_ptr<Scheduler> scheduler);
};

// Seconds as a scheduler duration (0.05 → 50 ms).
constexpr Scheduler::Duration seconds(double s) {
    return Scheduler::Duration(static_cast<long long>(s * 1000.0 + (s >= 0 ? 0.5 : -0.5)));
}

}  // namespace pellora
