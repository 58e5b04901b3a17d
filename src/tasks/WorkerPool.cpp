/*
 * Runs pieces of work on threads that are started on demand and reused. tryRun queues a piece only
 * when a free thread is left for it, and serve, the loop each thread runs, takes it from there.
 * One mutex guards the queue and the counters; the work itself runs outside it.
 */
#include "tasks/WorkerPool.h"

#include <system_error>

namespace pellora {

WorkerPool::~WorkerPool() { stop(); }

bool WorkerPool::tryRun(std::function<void()> work) {
    std::lock_guard lock(m_lock);
    if (m_closed) return false;
    // Queued pieces have already claimed a free thread: with one free and one queued, 1 <= 1 asks
    // for a new thread.
    if (m_free <= m_work.size()) {
        if (m_threads.size() >= m_max) return false;
        try {
            m_threads.emplace_back([this] { serve(); });
        } catch (const std::system_error&) {
            return false;  // no thread to be had now (EAGAIN: the process or user is at its limit)
        }
        ++m_free;
        ++m_running;
    }
    m_work.push_back(std::move(work));
    m_wake.notify_one();
    return true;
}

void WorkerPool::serve() {
    std::unique_lock lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_closed || !m_work.empty(); });
        if (m_work.empty()) break;
        auto work = std::move(m_work.front());
        m_work.pop_front();
        --m_free;
        lock.unlock();
        work();
        work = nullptr;  // what the work holds goes now, not with the next piece
        lock.lock();
        ++m_free;
        m_done.notify_all();
    }
    --m_free;
    --m_running;
}

void WorkerPool::close() {
    std::lock_guard lock(m_lock);
    m_closed = true;
    m_wake.notify_all();
}

bool WorkerPool::waitUntilIdle(std::chrono::milliseconds limit) {
    std::unique_lock lock(m_lock);
    return m_done.wait_for(lock, limit, [this] { return m_work.empty() && m_running <= m_free; });
}

void WorkerPool::stop() {
    close();
    std::vector<std::thread> threads;
    {
        std::lock_guard lock(m_lock);
        threads.swap(m_threads);
    }
    // Joined without the lock, which each thread needs in order to leave serve.
    for (auto& t : threads) t.join();
}

}  // namespace pellora
