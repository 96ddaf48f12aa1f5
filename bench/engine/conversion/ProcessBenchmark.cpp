// Conversions as whole processes of the probe, start-up included, as a program that converts one
// file would run: a 12-page text statement against poppler's `pdftotext -bbox` of the same file,
// the peak memory of a 20-page scan read on all the machine's cores, and four long scans on all
// cores against one.
#include "bench/support/Process.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/reading/RecogniserPool.h"
#include "tests/fixtures/LongScans.h"
#include "tests/fixtures/Scans.h"
#include "tests/fixtures/StatementPDF.h"

namespace mirovan {
namespace {
/// A folder of this run's own, removed at exit, for the files the processes read.
const std::filesystem::path& workFolder() {
    static const std::filesystem::path folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "mirovan-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) std::abort();
        return std::filesystem::path(pattern);
    }();
    static const struct Removal {
        ~Removal() {
            std::error_code ignored;
            std::filesystem::remove_all(folder, ignored);
        }
    } removal;
    return folder;
}

std::string written(const std::string& name, const fixtures::Bytes& bytes) {
    const std::filesystem::path path = workFolder() / name;
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
}

constexpr const char* pdftotext = "/usr/bin/pdftotext";

// The probe's `convert` against `pdftotext -bbox`, one after the other in turn, each a fresh
// process. "ratio" compares wall times, which hold the start-up (loading the libraries);
// "cpu_ratio" compares the processor time of the two processes, which a busy machine disturbs
// less. "probe_start_ms" is the probe started without work, the floor of every conversion.
void TwelvePageConversionAsAProcessAgainstPdftotext(benchmark::State& state) {
    const std::string statement =
        written("statement.pdf", fixtures::statementPDF(fixtures::sampleStatement(480)));
    const std::string probe = MIROVAN_PROBE;
    bench::ProcessRun ours{};
    bench::ProcessRun baseline{};
    bench::ProcessRun started{};
    const auto add = [](bench::ProcessRun& total, const bench::ProcessRun& run) {
        total.wallSeconds += run.wallSeconds;
        total.processorSeconds += run.processorSeconds;
    };
    bool oursFirst = true;
    for (auto _ : state) {
        const auto runOurs = [&] {
            const bench::ProcessRun run = bench::runProcess({probe, "convert", statement});
            if (run.exitStatus != 0) state.SkipWithError("the probe failed");
            add(ours, run);
        };
        const auto runBaseline = [&] {
            const bench::ProcessRun run = bench::runProcess({pdftotext, "-bbox", statement, "-"});
            if (run.exitStatus != 0) state.SkipWithError("pdftotext failed");
            add(baseline, run);
        };
        if (oursFirst) {
            runOurs();
            runBaseline();
        } else {
            runBaseline();
            runOurs();
        }
        oursFirst = !oursFirst;
        add(started, bench::runProcess({probe}));  // prints its usage and exits
    }
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["probe_ms"] = 1000 * ours.wallSeconds / iterations;
    state.counters["pdftotext_ms"] = 1000 * baseline.wallSeconds / iterations;
    state.counters["probe_start_ms"] = 1000 * started.wallSeconds / iterations;
    state.counters["ratio"] = ours.wallSeconds / baseline.wallSeconds;
    state.counters["cpu_ratio"] = ours.processorSeconds / baseline.processorSeconds;
}
BENCHMARK(TwelvePageConversionAsAProcessAgainstPdftotext)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(30)
    ->UseRealTime();

// A 20-page statement printed and scanned at 200 dpi, converted by the probe with its
// recognisers shared by every core's worker: the largest resident size the process reached.
void TwentyPageScanPeakMemory(benchmark::State& state) {
    const std::string scan =
        written("scan.pdf", fixtures::scannedStatementPDF(fixtures::sampleStatement(800), 200));
    bench::ProcessRun run{};
    for (auto _ : state) {
        run = bench::runProcess({MIROVAN_PROBE, "convert", scan});
        if (run.exitStatus != 0) state.SkipWithError("the probe failed");
    }
    state.counters["peak_MiB"] = static_cast<double>(run.peakKiB) / 1024;
    state.counters["seconds"] = run.wallSeconds;
    state.counters["cores_busy"] = run.processorSeconds / run.wallSeconds;
    state.counters["cores"] = static_cast<double>(std::thread::hardware_concurrency());
    state.counters["recognisers"] = static_cast<double>(RecogniserPool::defaultCapacity());
}
BENCHMARK(TwentyPageScanPeakMemory)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

// A long scan converted by the probe on every core this process may use and on the first of
// them alone (where the program keeps one recogniser), one after the other. "ratio" is the wall
// time on all cores over that on one, "peak_MiB" the largest resident size on all cores.
// Repeated three times: the medians are the figures to quote, as other work on the machine
// slows either run.
void LongScanOnEveryCoreAgainstOne(benchmark::State& state, fixtures::Bytes (*scan)()) {
    const std::string file = written("long-scan.pdf", scan());
    bench::ProcessRun all{};
    bench::ProcessRun one{};
    for (auto _ : state) {
        all = bench::runProcess({MIROVAN_PROBE, "convert", file});
        one = bench::runProcess({MIROVAN_PROBE, "convert", file}, bench::Cores::one);
        if (all.exitStatus != 0 || one.exitStatus != 0) state.SkipWithError("the probe failed");
    }
    state.counters["all_cores_s"] = all.wallSeconds;
    state.counters["one_core_s"] = one.wallSeconds;
    state.counters["ratio"] = all.wallSeconds / one.wallSeconds;
    state.counters["peak_MiB"] = static_cast<double>(all.peakKiB) / 1024;
    state.counters["one_core_peak_MiB"] = static_cast<double>(one.peakKiB) / 1024;
    state.counters["cores_busy"] = all.processorSeconds / all.wallSeconds;
    state.counters["cores"] = static_cast<double>(RecogniserPool::defaultCapacity());
}
// Twelve pages of 40 rows at 10 points, scanned in grey at 300 dpi.
BENCHMARK_CAPTURE(LongScanOnEveryCoreAgainstOne, twelvePages, &fixtures::twelvePageScan)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime();
// Twenty pages of 41 rows, scanned at 200 dpi with light speckle.
BENCHMARK_CAPTURE(LongScanOnEveryCoreAgainstOne, twentyPages, &fixtures::twentyPageScan)
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime();
// Twenty pages of 41 rows at 9 points, scanned at 200 dpi with an office scanner's grain: a
// pixel in 60 a random grey, then a slight blur.
BENCHMARK_CAPTURE(
    LongScanOnEveryCoreAgainstOne, twentyGrainyPages, +[] { return fixtures::twentyPageGrainyScan().scan; })
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime();
// Twenty pages of a British statement at 9 points, scanned at 200 dpi with specks: a pixel in 60
// black, dark grey, light grey or white, then a Gaussian blur of 0.6 pixels.
BENCHMARK_CAPTURE(
    LongScanOnEveryCoreAgainstOne, twentySpeckedPages, +[] { return fixtures::twentyPageSpeckedScan().scan; })
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime();
// The same specks on twenty pages of a British current account dated "03 Jan 2024".
BENCHMARK_CAPTURE(
    LongScanOnEveryCoreAgainstOne, twentySpeckedCurrentAccountPages,
    +[] { return fixtures::twentyPageSpeckedCurrentAccountScan().scan; })
    ->Unit(benchmark::kSecond)
    ->Iterations(1)
    ->Repetitions(3)
    ->UseRealTime();
}  // namespace
}  // namespace mirovan
