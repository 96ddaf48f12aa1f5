// Where the time of one conversion goes, stage by stage, on the 20-page text statement.
#include <benchmark/benchmark.h>

#include "bench/support/Comparison.h"
#include "engine/analysis/ColumnDetector.h"
#include "engine/analysis/MetadataExtractor.h"
#include "engine/analysis/Reconciler.h"
#include "engine/analysis/StatementParser.h"
#include "engine/reading/Extractor.h"
#include "engine/table/TableBuilder.h"
#include "tests/fixtures/StatementPDF.h"

namespace mirovan {
namespace {
using bench::threadSeconds;

// Runs the stages by hand, each fed by the results of those before it, and sums the time of each
// over all iterations.
void ConversionStages(benchmark::State& state) {
    const fixtures::Bytes pdf = fixtures::statementPDF(fixtures::sampleStatement(800));
    double extract = 0, build = 0, info = 0, detect = 0, parse = 0, reconcile = 0;
    for (auto _ : state) {
        // Starts afresh each iteration, so destroying the previous iteration's document and table
        // after its last lap counts towards no stage.
        double mark = threadSeconds();
        // Adds the time since the last mark and moves the mark on, so neighbouring stages share a
        // boundary with no gap. Call it straight after its stage: work placed in between is
        // charged to the next lap.
        const auto lap = [&mark](double& total) {
            const double now = threadSeconds();
            total += now - mark;
            mark = now;
        };
        const ExtractedDocument document = Extractor::extract(pdf, "statement.pdf");
        lap(extract);
        const StatementTable table = TableBuilder::build(document);
        lap(build);
        const StatementInfo facts =
            MetadataExtractor::extract(table.rows, table.otherLines, std::nullopt, table.columns);
        lap(info);
        const LayoutMapping layout = ColumnDetector::detect(table, facts);
        lap(detect);
        auto parsed = StatementParser::parse(table.columns, table.rows, table.otherLines, layout);
        lap(parse);
        // Nothing reads the reconciliation, so DoNotOptimize keeps the compiler from dropping the
        // work being timed.
        benchmark::DoNotOptimize(Reconciler::reconcile(facts, parsed.transactions, layout.invertSign));
        lap(reconcile);
    }
    // Totals are in seconds over the whole run: 0.5 over 20 iterations gives 25 ms.
    const auto perRun = [&](double total) { return 1000 * total / static_cast<double>(state.iterations()); };
    state.counters["extract_ms"] = perRun(extract);
    state.counters["build_ms"] = perRun(build);
    state.counters["info_ms"] = perRun(info);
    state.counters["detect_ms"] = perRun(detect);
    state.counters["parse_ms"] = perRun(parse);
    state.counters["reconcile_ms"] = perRun(reconcile);
}
BENCHMARK(ConversionStages)->Unit(benchmark::kMillisecond)->Iterations(20);
}  // namespace
}  // namespace mirovan
