#pragma once

#include <chrono>

namespace pelliton {
/// The per-statement deadline and task cancellation of one connection, shared with its
/// progress handler; used by one thread at a time.
class SQLiteQueryGuard {
public:
    /// Why the progress handler interrupted the running statement.
    enum class Stop { none, cancelled, timedOut };
    using TimePoint = std::chrono::steady_clock::time_point;

    /// The distant future whenever no guarded statement runs.
    TimePoint deadline = TimePoint::max();
    Stop stop = Stop::none;
    /// Seconds a statement may run.
    double timeout = 120;

    /// Starts the clock for one statement.
    void arm();
    /// Guards one statement by the task's cancellation alone, for work that must finish to mean
    /// anything.
    void armWithoutDeadline() {
        stop = Stop::none;
        deadline = TimePoint::max();
    }
    /// Back to the distant future; `stop` keeps its value until the next statement.
    void disarm() { deadline = TimePoint::max(); }

    /// The C progress handler; `guard` is the guard, not owned. 1 interrupts the statement:
    /// a cancelled task first, then a passed deadline.
    static int progressHandler(void* guard);
};
}  // namespace pelliton
