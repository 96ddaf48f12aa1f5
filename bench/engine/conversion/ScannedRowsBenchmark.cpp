// Whether the rows of full-size scans survive: each scan is converted once and its
// transactions are counted against those of its own text PDF. The figures that matter are the
// counters ("scan_transactions" and "same_as_text" against "text_transactions"); the time is
// only what one conversion took on this machine.
#include <cstddef>
#include <functional>
#include <map>
#include <string>

#include <benchmark/benchmark.h>

#include "engine/conversion/Converter.h"
#include "tests/fixtures/LongScans.h"
#include "tests/fixtures/Scans.h"

namespace mirovan {
namespace {
/// What a reading of a statement must give whatever the source, one text per transaction.
std::map<std::string, std::size_t> transactionCounts(const ConversionResult& result) {
    std::map<std::string, std::size_t> counts;
    for (const Transaction& transaction : result.transactions) {
        ++counts[transaction.date.isoText() + " | " + transaction.description + " | " +
                 transaction.amount.toString() + " | " +
                 (transaction.balance ? transaction.balance->toString() : "")];
    }
    return counts;
}

void ScannedRowsAgainstTextPDF(benchmark::State& state,
                               const std::function<fixtures::ScannedStatement()>& statement) {
    const fixtures::ScannedStatement made = statement();
    const Converter converter;
    const ConversionResult text = converter.convert(made.textPDF, "statement.pdf");
    ConversionResult scanned;
    for (auto _ : state) scanned = converter.convert(made.scan, "scan.pdf");

    const std::map<std::string, std::size_t> expected = transactionCounts(text);
    std::size_t same = 0;
    for (const auto& [line, count] : transactionCounts(scanned)) {
        const auto found = expected.find(line);
        if (found != expected.end()) same += std::min(count, found->second);
    }
    state.counters["pages"] = static_cast<double>(scanned.document.pages.size());
    state.counters["text_transactions"] = static_cast<double>(text.transactions.size());
    state.counters["scan_transactions"] = static_cast<double>(scanned.transactions.size());
    state.counters["same_as_text"] = static_cast<double>(same);
    state.counters["scan_columns"] = static_cast<double>(scanned.table.columns.size());
    state.counters["scan_balanced"] =
        scanned.reconciliation.status == ReconciliationStatus::balanced() ? 1 : 0;
}

/// A long scan and the text PDF of its statement.
fixtures::ScannedStatement longScan(fixtures::StatementLayout (*layout)(), fixtures::Bytes (*scan)()) {
    return fixtures::ScannedStatement{.textPDF = fixtures::statementPDF(layout()), .scan = scan()};
}

// The two long scans that the timing of recognition is measured on, as the timing reads them.
BENCHMARK_CAPTURE(ScannedRowsAgainstTextPDF, long_scan_twelve_pages_300dpi,
                  [] { return longScan(fixtures::twelvePageStatement, fixtures::twelvePageScan); })
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(ScannedRowsAgainstTextPDF, long_scan_twenty_pages_speckled_200dpi,
                  [] { return longScan(fixtures::twentyPageStatement, fixtures::twentyPageScan); })
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

// Statements laid out as the two issue 59 measured: 470 transactions on 12 pages at 300 dpi,
// clean, and 819 on 20 pages at 200 dpi with light dust; and the 20 pages again with dust that
// also falls on the print, which the recogniser partly reads as characters.
BENCHMARK_CAPTURE(ScannedRowsAgainstTextPDF, twelve_pages_clean_300dpi,
                  fixtures::twelvePageCurrentAccountScan)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(ScannedRowsAgainstTextPDF, twenty_pages_light_dust_200dpi,
                  [] { return fixtures::twentyPageWideDateScan(); })
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(ScannedRowsAgainstTextPDF, twenty_pages_dust_on_the_print_200dpi,
                  [] {
                      return fixtures::twentyPageWideDateScan(
                          fixtures::Specks{.perSquareInch = 4, .seed = 1});
                  })
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
// The 20 pages again with an office scanner's grain, which the recogniser reads as marks beside
// the figures.
BENCHMARK_CAPTURE(ScannedRowsAgainstTextPDF, twenty_pages_grainy_200dpi, fixtures::twentyPageGrainyScan)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
// A British statement's 20 pages with specks in four greys from black to white, then blurred: a
// second kind of grain, which the first kind's reading was not tuned on.
BENCHMARK_CAPTURE(ScannedRowsAgainstTextPDF, twenty_pages_specked_200dpi, fixtures::twentyPageSpeckedScan)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
// The same specks on a British current account dated "03 Jan 2024".
BENCHMARK_CAPTURE(ScannedRowsAgainstTextPDF, twenty_pages_specked_current_account_200dpi,
                  fixtures::twentyPageSpeckedCurrentAccountScan)
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();
}  // namespace
}  // namespace mirovan
