/*
 * Delays steps either through Qt's timer or on a clock moved by hand, which keeps its waiting
 * steps in an unsorted list and searches it for the earliest each time. Steps due at the same
 * moment run in the order they were scheduled.
 */
#include "app/model/StepScheduler.h"

#include <algorithm>

#include <QTimer>

namespace mirovan {
void TimerScheduler::schedule(int milliseconds, QObject& context, std::function<void()> step) {
    QTimer::singleShot(milliseconds, &context, std::move(step));
}

void ManualScheduler::schedule(int milliseconds, QObject& context, std::function<void()> step) {
    m_steps.push_back({m_now + milliseconds, m_order++, &context, std::move(step)});
}

void ManualScheduler::advance(int milliseconds) {
    const std::int64_t until = m_now + milliseconds;
    while (true) {
        const auto next = std::min_element(m_steps.begin(), m_steps.end(), [](const Step& a, const Step& b) {
            return a.due != b.due ? a.due < b.due : a.order < b.order;
        });
        if (next == m_steps.end() || next->due > until) break;
        // The step leaves the list before it runs, since running it may schedule another and so
        // invalidate the iterator.
        Step step = std::move(*next);
        m_steps.erase(next);
        // The clock stands at the step's own time while it runs, so advancing by 100 also runs a
        // step that one due at 30 schedules 50 later, at 80.
        m_now = step.due;
        if (step.context) step.run();
    }
    m_now = until;
}
}  // namespace mirovan
