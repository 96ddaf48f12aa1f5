#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include <QObject>
#include <QPointer>

namespace mirovan {
/// Runs a delayed step of a view on the main thread. A step whose `context` is gone by then is
/// dropped, so a step can never reach a view that was closed.
class StepScheduler {
public:
    virtual ~StepScheduler() = default;
    virtual void schedule(int milliseconds, QObject& context, std::function<void()> step) = 0;
};

/// The program's scheduler: a single-shot timer bound to the context.
class TimerScheduler final : public StepScheduler {
public:
    void schedule(int milliseconds, QObject& context, std::function<void()> step) override;
};

/// A clock of its own that only moves when told, for tests.
class ManualScheduler final : public StepScheduler {
public:
    void schedule(int milliseconds, QObject& context, std::function<void()> step) override;
    /// Moves the clock on and runs every step now due, earliest first.
    void advance(int milliseconds);
    [[nodiscard]] std::size_t waiting() const { return m_steps.size(); }

private:
    struct Step {
        std::int64_t due = 0;
        std::uint64_t order = 0;
        QPointer<QObject> context;
        std::function<void()> run;
    };
    std::int64_t m_now = 0;
    std::uint64_t m_order = 0;
    std::vector<Step> m_steps;
};
}  // namespace mirovan
