#pragma once

#include "core/MainThread.h"
#include "core/Quitting.h"
#include "core/Scheduler.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

namespace pellora::background {

// Runs `work` on a thread of its own (it may block as long as it likes) and hands its result to
// `done` on the main thread, unless `context` is gone by then. Called on the main thread.
template <typename T>
void run(const QObject* context, std::function<T()> work, std::function<void(T)> done) {
    QPointer<QObject> guard(const_cast<QObject*>(context));
    std::thread([guard, work = std::move(work), done = std::move(done)]() mutable {
        // The stores and services the work reads stay until it is done; once the quit has begun
        // it doesn't start.
        const quitting::Hold hold;
        if (!hold) return;
        T value = work();
        main_thread::post([guard, done = std::move(done), value = std::move(value)]() mutable {
            if (guard) done(std::move(value));
        });
    }).detach();
}

// The same, waiting at most `timeout` seconds on the scheduler: `done` gets nullopt when the time
// is up first, and the late result is dropped. `done` runs exactly once (unless `context` goes).
template <typename T>
void run(const QObject* context, double timeout, std::function<T()> work, std::function<void(std::optional<T>)> done) {
    struct Once {
        bool settled = false;
        std::function<void(std::optional<T>)> done;
        void operator()(std::optional<T> value) {
            if (settled) return;
            settled = true;
            done(std::move(value));
        }
    };
    auto once = std::make_shared<Once>(Once{false, std::move(done)});
    Scheduler::current().after(seconds(timeout), context, [once] { (*once)(std::nullopt); });
    run<T>(context, std::move(work), [once](T value) { (*once)(std::move(value)); });
}

}  // namespace pellora::background
