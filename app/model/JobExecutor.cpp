/*
 * Runs jobs on two thread pools and counts the unfinished ones across both, so that waitUntilIdle
 * can block until the shared count reaches zero.
 */
#include "app/model/JobExecutor.h"

#include <algorithm>
#include <utility>

namespace mirovan {
ThreadPoolExecutor::ThreadPoolExecutor(std::size_t conversionThreads, std::size_t reparseThreads)
    : m_conversions(std::max<std::size_t>(conversionThreads, 4)),
      m_reparses(std::max<std::size_t>(reparseThreads, 1)) {}

// Waits while all members are still alive, since running jobs use the mutex and the counter.
ThreadPoolExecutor::~ThreadPoolExecutor() { waitUntilIdle(); }

void ThreadPoolExecutor::submit(Pool pool, std::function<void()> job, std::stop_token token) {
    {
        // The job is counted before a pool gets it; otherwise it could finish first and take the
        // unsigned counter below zero.
        const std::lock_guard lock(m_mutex);
        ++m_unfinished;
    }
    auto counted = [this, job = std::move(job)] {
        // The count drops in a destructor, so it also happens when the job throws.
        struct Done {
            ThreadPoolExecutor& executor;
            ~Done() {
                const std::lock_guard lock(executor.m_mutex);
                if (--executor.m_unfinished == 0) executor.m_idle.notify_all();
            }
        } done{*this};
        job();
    };
    auto& target = pool == Pool::conversions ? m_conversions : m_reparses;
    // The future is not kept: every job of the model reports its own outcome.
    (void)target.submit(std::move(counted), std::move(token));
}

void ThreadPoolExecutor::waitUntilIdle() {
    std::unique_lock lock(m_mutex);
    m_idle.wait(lock, [this] { return m_unfinished == 0; });
}
}  // namespace mirovan
