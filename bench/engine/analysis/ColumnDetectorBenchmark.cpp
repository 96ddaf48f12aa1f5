/*
 * Times the column detector on generated tables of 1,000 to 100,000 rows and fits the times to a
 * linear curve, then times one plain pass over the cells as a yardstick. Both benchmarks take
 * their table from one builder that keeps the last table made, so repeated runs of a size pay for
 * it once, outside the timing.
 */
#include "engine/analysis/ColumnDetector.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/records/StatementTable.h"

namespace {
// A headerless table of date, description, money out, money in and balance, so every pass runs,
// the money-pair test over all rows included.
const mirovan::StatementTable& statement(std::int64_t rows) {
    // -1 matches no row count, so the first call builds. A call for another size refills this same
    // object, so a reference from an earlier call then sees the new rows.
    static mirovan::StatementTable table;
    static std::int64_t madeFor = -1;
    if (madeFor == rows) return table;
    table = {};
    for (int index = 0; index < 5; ++index) {
        table.columns.push_back({.minX = static_cast<double>(index), .maxX = index + 1.0});
    }
    for (std::int64_t row = 0; row < rows; ++row) {
        const std::string day = std::to_string(row % 28 + 1);
        // Row 3 is dated 4.03.2024 and holds 3,50. Odd rows put the money in the fourth cell and
        // even rows in the third, so exactly one of the pair is filled.
        const std::string money = std::to_string(row % 977) + ",50";
        table.rows.push_back({.y = static_cast<double>(row),
                              .cells = {day + ".03.2024",
                                        "Card payment Café Nord " + std::to_string(row % 977),
                                        row % 2 == 0 ? money : "",
                                        row % 2 == 1 ? money : "",
                                        "12.345,67"}});
    }
    table.otherLines.push_back({.text = "Statement period 01.03.2024 - 31.03.2024"});
    madeFor = rows;
    return table;
}

void BM_ColumnDetectorDetect(benchmark::State& state) {
    const mirovan::StatementTable& table = statement(state.range(0));
    for (auto _ : state) {
        auto mapping = mirovan::ColumnDetector::detect(table, std::nullopt);
        benchmark::DoNotOptimize(mapping.roles.data());
    }
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ColumnDetectorDetect)
    ->Arg(1'000)
    ->Arg(10'000)
    ->Arg(100'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The raw work for comparison: touching every cell of the same table once.
void BM_TableCellScan(benchmark::State& state) {
    const mirovan::StatementTable& table = statement(state.range(0));
    for (auto _ : state) {
        // Four of a row's five cells are filled, so 100,000 rows count 400,000.
        std::size_t filled = 0;
        for (const mirovan::TableRow& row : table.rows) {
            for (const std::string& cell : row.cells) filled += cell.empty() ? 0 : 1;
        }
        benchmark::DoNotOptimize(filled);
    }
}
BENCHMARK(BM_TableCellScan)->Arg(100'000)->Unit(benchmark::kMillisecond);
}  // namespace
