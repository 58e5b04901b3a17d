#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace pellora {

// At most a fixed number of threads, each running one piece of work at a time and kept for the
// next when it is done. Work that finds every thread busy is refused rather than queued (it may
// wait behind work that waits for the user), and so is work for which no thread can be started.
class WorkerPool {
public:
    explicit WorkerPool(std::size_t maxThreads) : m_max(maxThreads) {}
    // Stops, waiting for the work still running.
    ~WorkerPool();
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Runs `work` on a free thread, or on a new one while there are fewer than the maximum. False
    // when every thread is busy, no thread could be started or the pool has stopped.
    bool tryRun(std::function<void()> work);

    // Takes no more work; the threads end once their work is done.
    void close();
    // Waits until no work is waiting or running, at most `limit`; true when none is.
    bool waitUntilIdle(std::chrono::milliseconds limit);
    // close(), then waits for every thread to end.
    void stop();

private:
    void serve();

    const std::size_t m_max;
    mutable std::mutex m_lock;
    std::condition_variable m_wake;  // work or the close for the threads
    std::condition_variable m_done;  // a piece of work finished
    std::deque<std::function<void()>> m_work;
    std::vector<std::thread> m_threads;
    std::size_t m_free = 0;     // threads without work (waiting, or not yet waiting)
    std::size_t m_running = 0;  // threads that have not returned yet
    bool m_closed = false;
};

}  // namespace pellora
