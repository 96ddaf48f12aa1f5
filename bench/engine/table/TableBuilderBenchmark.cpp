/*
 * Times the table builder on statements of 10 and 100 pages, with poppler reading the words of the
 * same PDFs as the yardstick. A cache keeps each generated PDF together with the pages extracted
 * from it, so both sides work from one document and the builder's timing leaves the extraction
 * out.
 */
#include "engine/table/TableBuilder.h"

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <poppler-document.h>
#include <poppler-page.h>

#include "tests/fixtures/StatementPDF.h"

// The table of a generated statement of 40 transactions a page, against poppler reading
// the words of the same PDF: the builder should grow linearly with the pages.
namespace mirovan {
namespace {
struct Statement {
    fixtures::Bytes pdf;
    std::vector<ExtractedPage> pages;
};

const Statement& statement(std::int64_t pageCount) {
    // A map keeps its elements in place when others are added, so references returned for one size
    // survive a call for another.
    static std::map<std::int64_t, Statement> statements;
    auto found = statements.find(pageCount);
    if (found == statements.end()) {
        fixtures::Bytes pdf =
            fixtures::statementPDF(fixtures::sampleStatement(static_cast<std::size_t>(pageCount) * 40));
        // Must run before the PDF is moved into the map on the next line.
        std::vector<ExtractedPage> pages = fixtures::extractedPages(pdf);
        found = statements.emplace(pageCount, Statement{std::move(pdf), std::move(pages)}).first;
    }
    return found->second;
}

void BM_TableBuilderBuild(benchmark::State& state) {
    const Statement& document = statement(state.range(0));
    for (auto _ : state) benchmark::DoNotOptimize(TableBuilder::build(document.pages));
    state.SetComplexityN(state.range(0));
    state.counters["pages"] = static_cast<double>(state.range(0));
    // The library multiplies this by the iterations and divides by the time: 100 pages built 50
    // times in 2 seconds show as 2,500 pages/s.
    state.counters["pages/s"] = benchmark::Counter(static_cast<double>(state.range(0)),
                                                   benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TableBuilderBuild)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// Baseline: poppler's own word list of every page of the same file.
void BM_PopplerWords(benchmark::State& state) {
    const Statement& document = statement(state.range(0));
    for (auto _ : state) {
        // Opening the document is part of each round. Poppler reads the caller's bytes without
        // copying them, so they must outlive the document.
        const std::unique_ptr<poppler::document> pdf(poppler::document::load_from_raw_data(
            reinterpret_cast<const char*>(document.pdf.data()), static_cast<int>(document.pdf.size())));
        std::size_t words = 0;
        for (int index = 0; index < pdf->pages(); ++index) {
            const std::unique_ptr<poppler::page> page(pdf->create_page(index));
            words += page->text_list().size();
        }
        // Using the sum keeps the compiler from dropping the reads.
        benchmark::DoNotOptimize(words);
    }
    state.counters["pages"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_PopplerWords)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond);
}  // namespace
}  // namespace mirovan
