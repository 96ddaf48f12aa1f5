#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace platform {
/// A fixed number of threads running submitted jobs in order of submission.
///
/// Each job runs inside a `TaskScope` of the token it was submitted with, so
/// `checkCancellation()` inside it sees that token. The destructor runs the jobs
/// still queued, then joins the threads.
class ThreadPool {
public:
    /// `threadCount` 0 means one thread per hardware thread.
    explicit ThreadPool(std::size_t threadCount = 0);
    /// The process's pool for work that keeps a core busy, one thread per hardware thread,
    /// so that work of several tasks at once never asks for more cores than there are.
    [[nodiscard]] static ThreadPool& shared();
    ~ThreadPool();
    ThreadPool(const ThreadPool&) = delete;
    ThreadPool& operator=(const ThreadPool&) = delete;

    /// The future holds the job's exception, `Cancelled` among them.
    std::future<void> submit(std::function<void()> job, std::stop_token token = {});

    [[nodiscard]] std::size_t threadCount() const { return m_threads.size(); }

private:
    struct Job {
        std::packaged_task<void()> task;
        std::stop_token token;
    };
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wakeUp;
    std::deque<Job> m_queue;
    bool m_closing = false;
    std::vector<std::jthread> m_threads;
};
}  // namespace platform
