/*
 * Measures how long it takes to filter a list of transactions by a search word and sort it by
 * date, on generated statements of 20,000 and 40,000 lines. The lines are computed from their
 * index, so a size gives the same input in any run, and they are built before the timed loop. The
 * number of rows kept is reported beside the total, which shows how much the search let through.
 */
#include "app/model/ReviewRows.h"

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

namespace {
using mirovan::Transaction;

/// A statement of `count` lines with the descriptions, amounts and references of a busy account.
std::vector<Transaction> statement(std::int64_t count) {
    static const char* const payees[] = {"Tesco Stores 2231",
                                         "Amazon Marketplace",
                                         "Caf\u00e9 M\u00fcller Berlin",
                                         "Standing order RENT",
                                         "Salary ACME Ltd",
                                         "Transport for London",
                                         "Netflix.com",
                                         "Boulangerie \u00c9toile",
                                         "Card payment SHELL 0042",
                                         "Interest"};
    std::vector<Transaction> transactions;
    transactions.reserve(static_cast<std::size_t>(count));
    for (std::int64_t id = 0; id < count; ++id) {
        // Days stop at 28, so the date is valid in any month. Month and day repeat together after
        // 84 lines, which gives the sort many equal dates. Multiples of 7 keep a plus sign: id 7
        // passes 55433, id 1 passes -7919.
        Transaction line{
            .id = id,
            .date = {2024, 1 + id % 12, 1 + id % 28},
            .description = std::string(payees[id % 10]) + " " + std::to_string(id),
            .amount = *platform::Decimal::fromParts((id % 7 == 0 ? 1 : -1) * (id * 7919 % 250000), 2),
        };
        if (id % 3 == 0) line.reference = "REF" + std::to_string(id * 31);
        transactions.push_back(std::move(line));
    }
    return transactions;
}

// As the transactions list calls it each time it is drawn: no blobs, so the search texts are computed.
void BM_FilteredSortedRows(benchmark::State& state) {
    const std::vector<Transaction> transactions = statement(state.range(0));
    std::size_t kept = 0;
    for (auto _ : state) {
        // Of the payees, "Amazon Marketplace" alone contains the word, with a capital M. It comes
        // every tenth line, so a search that ignores case keeps 2,000 of 20,000.
        const auto rows =
            mirovan::filteredSortedRows(transactions, nullptr, "market", mirovan::TxSort::dateDescending);
        kept = rows.size();
        benchmark::DoNotOptimize(rows.data());
    }
    state.counters["kept"] = static_cast<double>(kept);
    state.counters["transactions"] = static_cast<double>(transactions.size());
}
BENCHMARK(BM_FilteredSortedRows)->Arg(20'000)->Arg(40'000)->Unit(benchmark::kMillisecond);
}  // namespace
