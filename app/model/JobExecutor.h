#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <stop_token>

#include "platform/ThreadPool.h"

namespace mirovan {
/// Runs the document model's background jobs; each job runs inside a task scope of its token.
class JobExecutor {
public:
    /// Conversions (and collecting) on one pool, re-parses on another, so a column fix never waits
    /// behind a scanned statement.
    enum class Pool { conversions, reparses };

    virtual ~JobExecutor() = default;
    virtual void submit(Pool pool, std::function<void()> job, std::stop_token token) = 0;
    /// Returns once every job submitted so far has ended.
    virtual void waitUntilIdle() = 0;
};

/// The program's executor: two thread pools.
class ThreadPoolExecutor final : public JobExecutor {
public:
    /// A cancelled conversion may still run while two new ones start, so conversions need at least
    /// four threads.
    explicit ThreadPoolExecutor(std::size_t conversionThreads = 4, std::size_t reparseThreads = 2);
    ~ThreadPoolExecutor() override;

    void submit(Pool pool, std::function<void()> job, std::stop_token token) override;
    void waitUntilIdle() override;

private:
    // The counter outlives the pools, whose destructors still run queued jobs.
    std::mutex m_mutex;
    std::condition_variable m_idle;
    std::size_t m_unfinished = 0;
    platform::ThreadPool m_conversions;
    platform::ThreadPool m_reparses;
};
}  // namespace mirovan
