#include "core/Scheduler.h"

#include <QPointer>
#include <QTimer>

#include <mutex>

namespace pellora {

namespace {

class QtTimer final : public Scheduler::Timer {
public:
    QtTimer(Scheduler::Duration interval, const QObject* context, std::function<void()> tick) : m_interval(interval) {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(interval);
        QPointer<QObject> guard(const_cast<QObject*>(context));
        const bool hasContext = context != nullptr;
        QObject::connect(&m_timer, &QTimer::timeout, [guard, hasContext, tick = std::move(tick)] {
            if (hasContext && !guard) return;
            tick();
        });
        m_timer.start();
    }
    Scheduler::Duration interval() const override { return m_interval; }

private:
    Scheduler::Duration m_interval;
    QTimer m_timer;
};

class QtScheduler final : public Scheduler {
public:
    TimePoint now() const override { return std::chrono::steady_clock::now(); }

    void after(Duration delay, const QObject* context, std::function<void()> task) override {
        QPointer<QObject> guard(const_cast<QObject*>(context));
        const bool hasContext = context != nullptr;
        QTimer::singleShot(delay, Qt::PreciseTimer, [guard, hasContext, task = std::move(task)] {
            if (hasContext && !guard) return;
            task();
        });
    }

    std::unique_ptr<Timer> every(Duration interval, const QObject* context, std::function<void()> tick) override {
        return std::make_unique<QtTimer>(interval, context, std::move(tick));
    }
};

std::mutex slotMutex;
std::shared_ptr<Scheduler>& slot() {
    static std::shared_ptr<Scheduler> s;
    return s;
}

}  // namespace

Scheduler& Scheduler::current() {
    std::lock_guard lock(slotMutex);
    auto& s = slot();
    if (!s) s = std::make_shared<QtScheduler>();
    return *s;
}

void Scheduler::install(std::shared_ptr<Scheduler> scheduler) {
    std::lock_guard lock(slotMutex);
    slot() = std::move(scheduler);
}

}  // namespace pellora
