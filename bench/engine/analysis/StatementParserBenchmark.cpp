/*
 * Times the parser on generated statements of 5,000 to 20,000 lines with the column roles handed
 * in, so no detection is measured. The yardstick reads the date, amount and balance cells of the
 * same 20,000 lines through the text readers alone. Both get their table from a builder that keeps
 * the last one made. Rates count table lines, not transactions, so the two can be compared.
 */
#include "engine/analysis/StatementParser.h"

#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/text/AmountParser.h"
#include "engine/text/DateParser.h"

namespace {
using mirovan::ColumnRole;

// Column, role and cell belong together by index: the role at 2 describes the column at 2 and cell
// 2 of a row.
struct Table {
    std::vector<mirovan::ColumnSpan> columns;
    std::vector<mirovan::TableRow> rows;
    mirovan::LayoutMapping mapping;
};

// A delimited-text statement of `rows` lines: every fifth transaction wraps its description
// onto a second line, and a heading and a balance line open the table.
const Table& statement(std::int64_t rows) {
    static Table table;
    static std::int64_t madeFor = -1;
    if (madeFor == rows) return table;
    table = {};
    const char* headers[] = {"Date", "Description", "Amount", "Balance", "Reference"};
    for (std::size_t index = 0; index < 5; ++index) {
        table.columns.push_back(mirovan::ColumnSpan{.minX = static_cast<double>(index),
                                                    .maxX = static_cast<double>(index + 1),
                                                    .header = headers[index]});
    }
    table.mapping.roles = {ColumnRole::date,
                           ColumnRole::description,
                           ColumnRole::amount,
                           ColumnRole::balance,
                           ColumnRole::reference};
    table.rows.push_back(mirovan::TableRow{.cells = {"Deposits and other additions", "", "", "", ""}});
    table.rows.push_back(mirovan::TableRow{.cells = {"", "Opening balance", "", "1000.00", ""}});
    std::int64_t cents = 100000;
    // `rows` counts lines, the two opening ones included. A wrapped transaction adds two at once,
    // so the table can end one over: asking for 3 gives 4. The benchmarks therefore report the
    // table's real size.
    for (std::int64_t row = 0; static_cast<std::int64_t>(table.rows.size()) < rows; ++row) {
        // Counted in cents: row 0 is 123.45 and row 1 is -0.02, so the balances run 1000.00,
        // 1123.45, 1123.43. The addition comes before the cells are made, so a balance includes
        // its own line.
        const std::int64_t amount = row % 7 == 0 ? 12345 : -(row % 997 + 1);
        cents += amount;
        const auto money = [](std::int64_t value) {
            // The sign is written apart, since -5 / 100 is 0 and would lose it. With a remainder
            // of 5 padded to 05, the value -5 becomes -0.05.
            const std::int64_t whole = (value < 0 ? -value : value) / 100;
            const std::int64_t fraction = (value < 0 ? -value : value) % 100;
            return std::string(value < 0 ? "-" : "") + std::to_string(whole) + "." +
                   (fraction < 10 ? "0" : "") + std::to_string(fraction);
        };
        // Day first, the order the yardstick below asks for. The month moves on after 28 rows, so
        // row 28 is 1/2/2024, and row 336 starts again at 1/1/2024.
        const std::string date =
            std::to_string(row % 28 + 1) + "/" + std::to_string(row / 28 % 12 + 1) + "/2024";
        table.rows.push_back(mirovan::TableRow{.cells = {date,
                                                         "Card payment " + std::to_string(row % 977),
                                                         money(amount),
                                                         money(cents),
                                                         "R" + std::to_string(row)}});
        if (row % 5 == 0)
            table.rows.push_back(mirovan::TableRow{.cells = {"", "Cafe Nord Ostermalm", "", "", ""}});
    }
    madeFor = rows;
    return table;
}

void BM_StatementParserParse(benchmark::State& state) {
    const Table& table = statement(state.range(0));
    for (auto _ : state) {
        auto result = mirovan::StatementParser::parse(table.columns, table.rows, {}, table.mapping);
        benchmark::DoNotOptimize(result.transactions.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(table.rows.size()));
    state.SetComplexityN(static_cast<std::int64_t>(table.rows.size()));
}
BENCHMARK(BM_StatementParserParse)
    ->Arg(5'000)
    ->Arg(10'000)
    ->Arg(20'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The raw work for comparison: reading every date, amount and balance cell once.
void BM_ReadDateAndMoneyCells(benchmark::State& state) {
    const Table& table = statement(state.range(0));
    for (auto _ : state) {
        for (const mirovan::TableRow& row : table.rows) {
            // The heading, the opening balance and the wrapped lines go through too, so the
            // readers also get empty cells and plain text.
            benchmark::DoNotOptimize(
                mirovan::DateParser::parsePartial(row.cells[0], mirovan::DateOrder::dmy));
            benchmark::DoNotOptimize(mirovan::AmountParser::parse(row.cells[2], "."));
            benchmark::DoNotOptimize(mirovan::AmountParser::parse(row.cells[3], "."));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(table.rows.size()));
}
BENCHMARK(BM_ReadDateAndMoneyCells)->Arg(20'000)->Unit(benchmark::kMillisecond);
}  // namespace
