#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>

namespace pelliton {
/// The library's main actor: the one thread on which the facade's state is used. Background
/// work posts its continuation here.
class MainExecutor {
public:
    virtual ~MainExecutor() = default;
    /// Runs `work` later on the main thread, in posting order. Callable from any thread.
    virtual void post(std::function<void()> work) = 0;
};

/// A main actor that runs posted work only when asked, on the asking thread: for tests and for
/// command-line tools that drive the library from their own main thread.
class QueuedExecutor final : public MainExecutor {
public:
    void post(std::function<void()> work) override;
    /// Runs what was posted, and what that posts, until nothing is queued; false when nothing ran.
    bool runPending();
    /// Runs posted work, waiting for more when none is queued, until `done` holds.
    void runUntil(const std::function<bool()>& done);

private:
    bool runOne(std::unique_lock<std::mutex>& lock);

    std::mutex m_mutex;
    std::condition_variable m_posted;
    std::deque<std::function<void()>> m_queue;
};
}  // namespace pelliton
