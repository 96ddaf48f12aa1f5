/*
 * Holds a mutex-guarded queue that other threads fill and the driving thread empties. Posted work
 * and the `done` test run with the mutex released, so either may post again without deadlock.
 */
#include "messages/library/MainExecutor.h"

namespace pelliton {
void QueuedExecutor::post(std::function<void()> work) {
    {
        const std::lock_guard lock(m_mutex);
        m_queue.push_back(std::move(work));
    }
    m_posted.notify_all();
}

// Takes and returns with `lock` held; the work is moved out before unlocking.
bool QueuedExecutor::runOne(std::unique_lock<std::mutex>& lock) {
    if (m_queue.empty()) return false;
    auto work = std::move(m_queue.front());
    m_queue.pop_front();
    lock.unlock();
    work();
    lock.lock();
    return true;
}

bool QueuedExecutor::runPending() {
    std::unique_lock lock(m_mutex);
    bool ran = false;
    while (runOne(lock)) ran = true;
    return ran;
}

void QueuedExecutor::runUntil(const std::function<bool()>& done) {
    std::unique_lock lock(m_mutex);
    while (true) {
        lock.unlock();
        const bool finished = done();
        lock.lock();
        if (finished) return;
        if (!runOne(lock)) m_posted.wait(lock, [this] { return !m_queue.empty(); });
    }
}
}  // namespace pelliton
