#pragma once

#include <stdexcept>
#include <stop_token>

namespace platform {
/// Thrown where a task notices that it was cancelled; never reported as a failure.
class Cancelled : public std::runtime_error {
public:
    Cancelled() : std::runtime_error("cancelled") {}
};

/// Installs a stop token as the current thread's task for the scope's lifetime.
class TaskScope {
public:
    explicit TaskScope(std::stop_token token);
    ~TaskScope();
    TaskScope(const TaskScope&) = delete;
    TaskScope& operator=(const TaskScope&) = delete;

private:
    std::stop_token m_previous;
};

/// The stop token of the current thread's task, for handing it on to work done elsewhere.
[[nodiscard]] std::stop_token currentStopToken();
/// True when the current thread's task was asked to stop.
[[nodiscard]] bool isCancelled();
/// Throws `Cancelled` when the current thread's task was asked to stop.
void checkCancellation();
}  // namespace platform
