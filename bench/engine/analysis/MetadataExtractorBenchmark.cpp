// The statement facts of the 20-page text statement: read once by the pipeline and once more
// by the parser for every conversion.
#include "engine/analysis/MetadataExtractor.h"

#include <optional>

#include <benchmark/benchmark.h>

#include "engine/reading/Extractor.h"
#include "engine/table/TableBuilder.h"
#include "tests/fixtures/StatementPDF.h"

namespace mirovan {
namespace {
void StatementFactsTwentyPages(benchmark::State& state) {
    const fixtures::Bytes pdf = fixtures::statementPDF(fixtures::sampleStatement(800));
    const StatementTable table = TableBuilder::build(Extractor::extract(pdf, "statement.pdf"));
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            MetadataExtractor::extract(table.rows, table.otherLines, std::nullopt, table.columns));
    }
}
BENCHMARK(StatementFactsTwentyPages)->Unit(benchmark::kMillisecond);
}  // namespace
}  // namespace mirovan
