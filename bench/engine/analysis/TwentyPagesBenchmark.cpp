// The detector and the parser on the table of the generated 20-page text statement, the table
// the conversion benchmark reads: 800 transactions as the table builder lays them out.
#include <optional>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "engine/analysis/ColumnDetector.h"
#include "engine/analysis/MetadataExtractor.h"
#include "engine/analysis/StatementParser.h"
#include "engine/reading/Extractor.h"
#include "engine/table/TableBuilder.h"
#include "tests/fixtures/StatementPDF.h"

namespace mirovan {
namespace {
struct Statement {
    StatementTable table;
    StatementInfo info;
    LayoutMapping mapping;
};

const Statement& twentyPages() {
    static const Statement statement = [] {
        const fixtures::Bytes pdf = fixtures::statementPDF(fixtures::sampleStatement(800));
        Statement made;
        made.table = TableBuilder::build(Extractor::extract(pdf, "statement.pdf"));
        made.info = MetadataExtractor::extract(
            made.table.rows, made.table.otherLines, std::nullopt, made.table.columns);
        made.mapping = ColumnDetector::detect(made.table, made.info);
        return made;
    }();
    return statement;
}

void BM_ColumnDetectorTwentyPages(benchmark::State& state) {
    const Statement& statement = twentyPages();
    for (auto _ : state) {
        auto mapping = ColumnDetector::detect(statement.table, statement.info);
        benchmark::DoNotOptimize(mapping.roles.data());
    }
}
BENCHMARK(BM_ColumnDetectorTwentyPages)->Unit(benchmark::kMillisecond);

void BM_StatementParserTwentyPages(benchmark::State& state) {
    const Statement& statement = twentyPages();
    for (auto _ : state) {
        auto result = StatementParser::parse(
            statement.table.columns, statement.table.rows, statement.table.otherLines, statement.mapping);
        benchmark::DoNotOptimize(result.transactions.data());
    }
}
BENCHMARK(BM_StatementParserTwentyPages)->Unit(benchmark::kMillisecond);

// The parser's own work, with the statement facts read beforehand as the pipeline has them.
void BM_StatementParserTwentyPagesGivenFacts(benchmark::State& state) {
    const Statement& statement = twentyPages();
    for (auto _ : state) {
        auto result = StatementParser::parse(statement.table.columns,
                                             statement.table.rows,
                                             statement.table.otherLines,
                                             statement.mapping,
                                             statement.info);
        benchmark::DoNotOptimize(result.transactions.data());
    }
}
BENCHMARK(BM_StatementParserTwentyPagesGivenFacts)->Unit(benchmark::kMillisecond);

// The same with every description made distinct, so no label reading is reused: the cost for
// a statement whose descriptions never repeat.
void BM_StatementParserTwentyPagesDistinctDescriptions(benchmark::State& state) {
    const Statement& statement = twentyPages();
    std::vector<TableRow> rows = statement.table.rows;
    const auto& roles = statement.mapping.roles;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        for (std::size_t column = 0; column < rows[index].cells.size() && column < roles.size(); ++column) {
            std::string& cell = rows[index].cells[column];
            if (roles[column] == ColumnRole::description && !cell.empty())
                cell += " " + std::to_string(index);
        }
    }
    for (auto _ : state) {
        auto result = StatementParser::parse(
            statement.table.columns, rows, statement.table.otherLines, statement.mapping, statement.info);
        benchmark::DoNotOptimize(result.transactions.data());
    }
}
BENCHMARK(BM_StatementParserTwentyPagesDistinctDescriptions)->Unit(benchmark::kMillisecond);

// The rest of the plain parse: the metadata extractor's reading of the same table.
void BM_StatementParserTwentyPagesFacts(benchmark::State& state) {
    const Statement& statement = twentyPages();
    for (auto _ : state) {
        auto info = MetadataExtractor::extract(
            statement.table.rows, statement.table.otherLines, std::nullopt, statement.table.columns);
        benchmark::DoNotOptimize(info);
    }
}
BENCHMARK(BM_StatementParserTwentyPagesFacts)->Unit(benchmark::kMillisecond);
}  // namespace
}  // namespace mirovan
