#pragma once

#include <algorithm>
#include <functional>
#include <string>

#include <benchmark/benchmark.h>
#include <time.h>

namespace bench {
/// This thread's processor time: other processes on a busy machine do not count.
inline double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

/// Runs `ours` and `baseline` once per iteration, alternating their order so neither always
/// runs on warm caches, and reports "<oursName>_ms", "<baselineName>_ms", "ratio" (by mean
/// time) and "fastest_ratio" (by the fastest runs). `prepare`, when given, runs untimed at the
/// start of every iteration, for state that one run uses up.
inline void compareInterleaved(benchmark::State& state, const std::string& oursName,
                               const std::function<void()>& ours, const std::string& baselineName,
                               const std::function<void()>& baseline,
                               const std::function<void()>& prepare = {}) {
    double oursTotal = 0;
    double baselineTotal = 0;
    double fastestOurs = 1e9;
    double fastestBaseline = 1e9;
    const auto timed = [](const std::function<void()>& work, double& total, double& fastest) {
        const double start = threadSeconds();
        work();
        const double spent = threadSeconds() - start;
        total += spent;
        fastest = std::min(fastest, spent);
    };
    bool oursFirst = true;
    for (auto _ : state) {
        if (prepare) prepare();
        if (oursFirst) {
            timed(ours, oursTotal, fastestOurs);
            timed(baseline, baselineTotal, fastestBaseline);
        } else {
            timed(baseline, baselineTotal, fastestBaseline);
            timed(ours, oursTotal, fastestOurs);
        }
        oursFirst = !oursFirst;
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters[oursName + "_ms"] = 1000 * oursTotal / iterations;
    state.counters[baselineName + "_ms"] = 1000 * baselineTotal / iterations;
    state.counters["ratio"] = oursTotal / baselineTotal;
    state.counters["fastest_ratio"] = fastestOurs / fastestBaseline;
}
}  // namespace bench
