#pragma once

#include "core/Scheduler.h"

#include <QPointer>

#include <cstdint>
#include <map>
#include <memory>
#include <utility>

namespace pellora::fakes {

// A scheduler whose time moves only when the test says so. Tasks run in the order of their due
// time (ties in the order they were scheduled), each with the clock set to its due time.
class ManualScheduler final : public Scheduler {
public:
    TimePoint now() const override { return m_now; }

    void after(Duration delay, const QObject* context, std::function<void()> task) override {
        add(m_now + delay, context, std::move(task));
    }

    std::unique_ptr<Timer> every(Duration interval, const QObject* context, std::function<void()> tick) override {
        auto state = std::make_shared<Repeat>();
        state->interval = interval;
        state->tick = std::move(tick);
        state->context = const_cast<QObject*>(context);
        state->hasContext = context != nullptr;
        schedule(state);
        return std::make_unique<RepeatTimer>(state);
    }

    // Moves the clock forward by `d`, running every task that falls due on the way.
    void advance(Duration d) {
        const TimePoint end = m_now + d;
        while (!m_tasks.empty() && m_tasks.begin()->first.first <= end) {
            auto node = m_tasks.extract(m_tasks.begin());
            m_now = std::max(m_now, node.key().first);
            auto& t = node.mapped();
            if (t.hasContext && !t.context) continue;
            t.run();
        }
        m_now = end;
    }
    void advanceSeconds(double s) { advance(seconds(s)); }
    // Runs what is due now (the "next turn of the main queue"), without moving the clock.
    void runDue() { advance(Duration(0)); }

    std::size_t pending() const { return m_tasks.size(); }
    // Tasks and timers of one context still to run.
    std::size_t pending(const QObject* context) const {
        std::size_t n = 0;
        for (const auto& [due, task] : m_tasks) n += task.hasContext && task.context == context;
        return n;
    }

private:
    struct Repeat {
        Duration interval{};
        std::function<void()> tick;
        QPointer<QObject> context;
        bool hasContext = false;
        bool stopped = false;
    };
    struct Task {
        QPointer<QObject> context;
        bool hasContext = false;
        std::function<void()> run;
    };
    class RepeatTimer final : public Timer {
    public:
        explicit RepeatTimer(std::shared_ptr<Repeat> r) : m_r(std::move(r)) {}
        ~RepeatTimer() override { m_r->stopped = true; }
        Duration interval() const override { return m_r->interval; }

    private:
        std::shared_ptr<Repeat> m_r;
    };

    void add(TimePoint due, const QObject* context, std::function<void()> run) {
        Task t;
        t.context = const_cast<QObject*>(context);
        t.hasContext = context != nullptr;
        t.run = std::move(run);
        m_tasks.emplace(std::make_pair(due, m_seq++), std::move(t));
    }

    void schedule(const std::shared_ptr<Repeat>& r) {
        std::weak_ptr<Repeat> weak = r;
        add(m_now + r->interval, r->context, [this, weak] {
            auto r = weak.lock();
            if (!r || r->stopped || (r->hasContext && !r->context)) return;
            schedule(r);
            r->tick();
        });
    }

    TimePoint m_now = TimePoint(std::chrono::hours(1000));
    std::uint64_t m_seq = 0;
    std::map<std::pair<TimePoint, std::uint64_t>, Task> m_tasks;
};

// Installs a manual scheduler for the lifetime of the guard.
class ScopedManualScheduler {
public:
    ScopedManualScheduler() : m_s(std::make_shared<ManualScheduler>()) { Scheduler::install(m_s); }
    ~ScopedManualScheduler() { Scheduler::install(nullptr); }
    ManualScheduler& operator*() { return *m_s; }
    ManualScheduler* operator->() { return m_s.get(); }

private:
    std::shared_ptr<ManualScheduler> m_s;
};

}  // namespace pellora::fakes
