/*
 * Tells the time through one replaceable process-wide clock: now() copies the installed function
 * under the mutex but calls it unlocked, so a clock may itself use this API. An empty function, as
 * reset() installs, means the system clock.
 */
#include "tasks/TaskClock.h"

#include <mutex>

namespace pellora::task_clock {

namespace {
std::mutex g_mutex;
std::function<QDateTime()> g_clock;
}  // namespace

QDateTime now() {
    std::function<QDateTime()> clock;
    {
        std::lock_guard lock(g_mutex);
        clock = g_clock;
    }
    return clock ? clock() : QDateTime::currentDateTime();
}

void install(std::function<QDateTime()> clock) {
    std::lock_guard lock(g_mutex);
    g_clock = std::move(clock);
}

void reset() { install({}); }

}  // namespace pellora::task_clock
