#include <chrono>
#include <cstddef>

#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include "bench/support/Comparison.h"
#include "engine/reading/Extractor.h"
#include "engine/reading/RecognitionQueue.h"
#include "tests/fixtures/StatementPDF.h"

namespace mirovan {
namespace {
/// A 20-page statement of 40 lines a page, printed and scanned at 200 dpi.
const fixtures::Bytes& twentyScannedPages() {
    static const fixtures::Bytes pdf = fixtures::scannedStatementPDF(fixtures::sampleStatement(800), 200);
    return pdf;
}

/// Processor time of the whole process, all threads.
double processSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

struct Timing {
    double wall = 0;
    double processor = 0;  // all threads
    double caller = 0;     // the calling thread alone: reading, drawing and waiting
};

Timing timedExtract(std::size_t workers) {
    const RecognitionWorkers chosen(workers);
    const double processorStart = processSeconds();
    const double callerStart = bench::threadSeconds();
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(Extractor::extract(twentyScannedPages(), "scan.pdf"));
    return Timing{.wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
                  .processor = processSeconds() - processorStart,
                  .caller = bench::threadSeconds() - callerStart};
}

// The pages of one scanned PDF recognised on the shared pool (argument: workers, 0 for the
// number of recognisers the process keeps) against one worker, in the same run. Wall time, as
// the point is the cores; "pool_cores" is the processor time over the wall time of the pooled run, which
// shows how many cores the machine actually gave it. On a shared machine the wall times say little; the
// pooled run's processor time of all threads ("pool_cpu_s") and of the calling thread
// ("caller_cpu_s") bound what it can reach on n free cores: max(caller, all ÷ n).
void ScannedStatementPoolAgainstOneWorker(benchmark::State& state) {
    const auto workers = static_cast<std::size_t>(state.range(0));
    (void)timedExtract(workers);  // the pool loads its recognisers once
    Timing pooled;
    Timing single;
    for (auto _ : state) {
        const Timing pool = timedExtract(workers);
        const Timing one = timedExtract(1);
        pooled.wall += pool.wall;
        pooled.processor += pool.processor;
        pooled.caller += pool.caller;
        single.wall += one.wall;
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["workers"] = static_cast<double>(workers == 0 ? RecognitionWorkers::current() : workers);
    state.counters["pool_s"] = pooled.wall / iterations;
    state.counters["one_worker_s"] = single.wall / iterations;
    state.counters["ratio"] = pooled.wall / single.wall;
    state.counters["pool_cores"] = pooled.processor / pooled.wall;
    state.counters["pool_cpu_s"] = pooled.processor / iterations;
    state.counters["caller_cpu_s"] = pooled.caller / iterations;
}
BENCHMARK(ScannedStatementPoolAgainstOneWorker)
    ->Arg(0)
    ->Arg(2)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->UseRealTime();
}  // namespace
}  // namespace mirovan
