// The whole conversion of text statements: its speed against poppler's bare text extraction of
// the same file (poppler-cpp's word list and the core text device's beneath it), split into the
// reading and the analysis, its peak memory, and whether memory grows over a run of monthly
// statements.
#include "engine/conversion/Converter.h"

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <malloc.h>
#include <time.h>

#include "bench/support/Comparison.h"
#include "bench/support/Memory.h"
#include "bench/support/PopplerBaseline.h"
#include "engine/reading/Extractor.h"
#include "tests/fixtures/StatementPDF.h"

namespace mirovan {
namespace {
using bench::threadSeconds;

/// 800 transactions at 40 a page.
const fixtures::Bytes& twentyPageStatement() {
    static const fixtures::Bytes pdf = fixtures::statementPDF(fixtures::sampleStatement(800));
    return pdf;
}

/// This process's resident size in KiB, after the allocator has handed back what it can.
long residentKiB() {
    ::malloc_trim(0);
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
    }
    return -1;
}

void ConvertTwentyPagesAgainstPoppler(benchmark::State& state) {
    const fixtures::Bytes& pdf = twentyPageStatement();
    const Converter converter;
    bench::compareInterleaved(
        state,
        "convert",
        [&] { benchmark::DoNotOptimize(converter.convert(pdf, "statement.pdf")); },
        "poppler",
        [&] { bench::popplerWordLists(pdf); });
    // Where the time goes: reading the file, then everything after it.
    double extract = 0;
    double analyze = 0;
    for (int round = 0; round < 5; ++round) {
        const double start = threadSeconds();
        const ExtractedDocument document = Extractor::extract(pdf, "statement.pdf");
        const double read = threadSeconds();
        benchmark::DoNotOptimize(converter.analyze(document));
        extract += read - start;
        analyze += threadSeconds() - read;
    }
    state.counters["extract_ms"] = 1000 * extract / 5;
    state.counters["analyze_ms"] = 1000 * analyze / 5;
    // The ratio split in two, each part against the same baseline: reading the file, and the
    // analysis after it (which also copies the document it is given).
    const double poppler = state.counters["poppler_ms"];
    state.counters["extract_ratio"] = state.counters["extract_ms"] / poppler;
    state.counters["analyze_ratio"] = state.counters["analyze_ms"] / poppler;
    state.counters["convert_peak_rss_kib"] = static_cast<double>(
        bench::peakResidentKiB([&] { benchmark::DoNotOptimize(converter.convert(pdf, "s.pdf")); }));
    state.counters["poppler_peak_rss_kib"] =
        static_cast<double>(bench::peakResidentKiB([&] { bench::popplerWordLists(pdf); }));
}
BENCHMARK(ConvertTwentyPagesAgainstPoppler)->Unit(benchmark::kMillisecond)->Iterations(20);

void ConvertTwentyPagesAgainstPopplerCore(benchmark::State& state) {
    const fixtures::Bytes& pdf = twentyPageStatement();
    const Converter converter;
    // One untimed run of each first, as when the benchmarks run in a row: the process's one-time
    // set-up (patterns, word tables, ICU data) belongs to start-up, which the whole-process
    // comparison measures.
    benchmark::DoNotOptimize(converter.convert(pdf, "statement.pdf"));
    bench::popplerCoreWordLists(pdf);
    bench::compareInterleaved(
        state,
        "convert",
        [&] { benchmark::DoNotOptimize(converter.convert(pdf, "statement.pdf")); },
        "poppler_core",
        [&] { bench::popplerCoreWordLists(pdf); });
}
BENCHMARK(ConvertTwentyPagesAgainstPopplerCore)->Unit(benchmark::kMillisecond)->Iterations(20);

/// Twelve monthly statements, three pages each, converted one after another: the resident size
/// after the last must be no more than after the first.
void ConvertTwelveMonthsInARow(benchmark::State& state) {
    std::vector<fixtures::Bytes> months;
    for (std::size_t month = 0; month < 12; ++month)
        months.push_back(fixtures::statementPDF(fixtures::sampleStatement(110 + month)));
    const Converter converter;
    long afterFirst = 0;
    long afterLast = 0;
    long highest = 0;
    for (auto _ : state) {
        for (std::size_t month = 0; month < months.size(); ++month) {
            benchmark::DoNotOptimize(converter.convert(months[month], "month.pdf"));
            const long resident = residentKiB();
            if (month == 0) afterFirst = resident;
            highest = std::max(highest, resident);
            afterLast = resident;
        }
    }
    state.counters["rss_after_first_kib"] = static_cast<double>(afterFirst);
    state.counters["rss_after_last_kib"] = static_cast<double>(afterLast);
    state.counters["rss_growth_kib"] = static_cast<double>(afterLast - afterFirst);
    state.counters["rss_highest_kib"] = static_cast<double>(highest);
}
BENCHMARK(ConvertTwelveMonthsInARow)->Unit(benchmark::kMillisecond)->Iterations(3);
}  // namespace
}  // namespace mirovan
