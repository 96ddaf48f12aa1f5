/*
 * Queues submitted jobs and runs them on the calling thread when asked, the oldest first in
 * waitUntilIdle.
 */
#include "app/model/ManualExecutor.h"

#include <utility>

#include "platform/Cancellation.h"
#include "platform/Fatal.h"

namespace mirovan {
void ManualExecutor::submit(Pool pool, std::function<void()> job, std::stop_token token) {
    m_jobs.push_back(Job{pool, std::move(job), std::move(token)});
}

void ManualExecutor::waitUntilIdle() {
    while (!m_jobs.empty()) run(0);
}

void ManualExecutor::run(std::size_t index) {
    if (index >= m_jobs.size()) platform::fatal("manual executor: no job at that index");
    // The job leaves the queue before it runs, because its work may submit more jobs and change
    // m_jobs meanwhile.
    Job job = std::move(m_jobs[index]);
    m_jobs.erase(m_jobs.begin() + static_cast<std::ptrdiff_t>(index));
    const platform::TaskScope scope(job.token);
    job.work();
}
}  // namespace mirovan
