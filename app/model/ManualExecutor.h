#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <stop_token>

#include "app/model/JobExecutor.h"

namespace mirovan {
/// An executor for tests: jobs wait until the test runs them, one at a time, on its own thread, in
/// any order it picks.
class ManualExecutor final : public JobExecutor {
public:
    void submit(Pool pool, std::function<void()> job, std::stop_token token) override;
    /// Runs every job still waiting, including those the jobs submit.
    void waitUntilIdle() override;

    [[nodiscard]] std::size_t size() const { return m_jobs.size(); }
    [[nodiscard]] bool empty() const { return m_jobs.empty(); }
    [[nodiscard]] Pool pool(std::size_t index) const { return m_jobs.at(index).pool; }
    /// Runs the job at `index` (0 is the oldest) inside a task scope of its token.
    void run(std::size_t index = 0);

private:
    struct Job {
        Pool pool = Pool::conversions;
        std::function<void()> work;
        std::stop_token token;
    };
    std::deque<Job> m_jobs;
};
}  // namespace mirovan
