#include "platform/ThreadPool.h"

#include <algorithm>
#include <utility>

#include "platform/Cancellation.h"
#include "platform/Fatal.h"

namespace platform {
ThreadPool::ThreadPool(std::size_t threadCount) {
    if (threadCount == 0) threadCount = std::max(1u, std::thread::hardware_concurrency());
    m_threads.reserve(threadCount);
    for (std::size_t i = 0; i < threadCount; ++i) m_threads.emplace_back([this] { run(); });
}

ThreadPool& ThreadPool::shared() {
    // Never destroyed: a job may still be finishing work its caller gave up on while the
    // process exits, and must not outlive the statics it uses.
    static ThreadPool* const pool = new ThreadPool();
    return *pool;
}

ThreadPool::~ThreadPool() {
    {
        const std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_wakeUp.notify_all();
    m_threads.clear();
}

std::future<void> ThreadPool::submit(std::function<void()> job, std::stop_token token) {
    if (!job) fatal("thread pool: empty job");
    Job entry{std::packaged_task<void()>(std::move(job)), std::move(token)};
    auto future = entry.task.get_future();
    {
        const std::lock_guard lock(m_mutex);
        if (m_closing) fatal("thread pool: job submitted while closing");
        m_queue.push_back(std::move(entry));
    }
    m_wakeUp.notify_one();
    return future;
}

void ThreadPool::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wakeUp.wait(lock, [this] { return m_closing || !m_queue.empty(); });
            if (m_queue.empty()) return;
            job = std::move(m_queue.front());
            m_queue.pop_front();
        }
        const TaskScope scope(job.token);
        job.task();  // the packaged task keeps the job's exception for its future
    }
}
}  // namespace platform
