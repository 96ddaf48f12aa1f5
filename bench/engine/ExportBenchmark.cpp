// Export speed per text format, from 1,000 to 100,000 transactions. Each writer is set against
// the raw work of printing the same lines with snprintf into one string, in the same run.

#include <array>
#include <cstdio>
#include <string>

#include <benchmark/benchmark.h>

#include "engine/export/Exporter.h"

namespace {
using mirovan::ExportFormat;

// Dates, amounts and texts are computed from the index, so the writers and the baseline get
// identical transactions for the same count.
mirovan::ExportInput statement(std::int64_t count) {
    // Plain ASCII, umlauts, a leading equals sign with quotes, and Japanese text, so the writers
    // meet characters that a text format may have to escape or that take several bytes.
    static constexpr std::array<std::string_view, 4> descriptions = {
        "CARD PAYMENT TESCO STORES 3142 LONDON",
        "Überweisung Miete März, Müller & Söhne GmbH",
        "=FEE \"monthly\"",
        "東京 コンビニ 7-Eleven",
    };
    mirovan::ExportInput input;
    // A constant, so the input does not depend on when the benchmark runs.
    input.generatedAt = 733746030.0;
    input.info.currency = "EUR";
    input.info.openingBalance = platform::Decimal(1000);
    platform::Decimal balance(1000);
    input.transactions.reserve(static_cast<std::size_t>(count));
    for (std::int64_t index = 0; index < count; ++index) {
        mirovan::Transaction transaction;
        transaction.id = index;
        // Day 28 is the highest, valid in any month. The lines are not in date order: index 11 is
        // 12 December and index 12 is 13 January.
        transaction.date = mirovan::LocalDate{2024, 1 + index % 12, 1 + index % 28};
        transaction.description =
            std::string(descriptions[static_cast<std::size_t>(index) % descriptions.size()]);
        // Spreads the first argument over -100000 to 100000: index 0 gives -100000, index 13 gives
        // 102947 - 100000 = 2947. The dereference relies on fromParts accepting values this small.
        transaction.amount =
            *platform::Decimal::fromParts(static_cast<__int128>((index * 7919) % 200001 - 100000), 2);
        balance += transaction.amount;
        // Stored after the addition, so a balance includes its own transaction and the last one
        // equals the closing balance set below.
        transaction.balance = balance;
        if (index % 3 == 0) transaction.reference = "REF" + std::to_string(index);
        input.transactions.push_back(std::move(transaction));
    }
    input.info.closingBalance = balance;
    return input;
}

mirovan::ExportOptions options() {
    mirovan::ExportOptions chosen;
    chosen.accountName = "Assets:Checking";
    chosen.counterAccount = "Expenses:Uncategorized";
    chosen.intuitBankID = "3000";
    chosen.csvDatePattern = "yyyy-MM-dd";
    chosen.includeBalance = true;
    return chosen;
}

// One function serves all the registered formats: the registration fixes `format`, while the size
// comes from the range.
void exportFormat(benchmark::State& state, ExportFormat format) {
    const auto input = statement(state.range(0));
    const auto chosen = options();
    std::size_t bytes = 0;
    for (auto _ : state) {
        const auto file = mirovan::Exporter::export_(input, format, chosen);
        bytes = file.size();
        benchmark::DoNotOptimize(file.data());
    }
    // The rounds write the same input with the same options, so the last size times the iterations
    // stands for the total bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    // Complexity() in the registration fits its curve against this N.
    state.SetComplexityN(state.range(0));
}

/// The baseline: each line printed with snprintf into one string, about as long as a CSV line.
void rawFormatting(benchmark::State& state) {
    const auto input = statement(state.range(0));
    std::size_t bytes = 0;
    for (auto _ : state) {
        // Built anew and without a reserve in each round, so the string's growth is part of the
        // baseline's time.
        std::string text;
        std::array<char, 256> line{};
        for (const auto& transaction : input.transactions) {
            const auto amount = transaction.amount.toString();
            // snprintf returns the length the whole line needs, even past the buffer's end. The
            // longest description is 47 bytes, so a line stays far below 256 and `length` is what
            // was really written.
            const int length = std::snprintf(line.data(),
                                             line.size(),
                                             "%04lld-%02lld-%02lld,%s,%s\r\n",
                                             static_cast<long long>(transaction.date.year),
                                             static_cast<long long>(transaction.date.month),
                                             static_cast<long long>(transaction.date.day),
                                             transaction.description.c_str(),
                                             amount.c_str());
            text.append(line.data(), static_cast<std::size_t>(length));
        }
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
    state.SetComplexityN(state.range(0));
}

constexpr std::int64_t smallest = 1'000;
constexpr std::int64_t largest = 100'000;
}  // namespace

BENCHMARK(rawFormatting)
    ->RangeMultiplier(10)
    ->Range(smallest, largest)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();
// The argument serves as both label and enumerator, so it must be spelt as in ExportFormat: csv
// registers exportFormat/csv with ExportFormat::csv. The closing semicolon is left to the place of
// use.
#define MIROVAN_EXPORT_BENCHMARK(format)                          \
    BENCHMARK_CAPTURE(exportFormat, format, ExportFormat::format) \
        ->RangeMultiplier(10)                                     \
        ->Range(smallest, largest)                                \
        ->Unit(benchmark::kMillisecond)                           \
        ->Complexity()
MIROVAN_EXPORT_BENCHMARK(csv);
MIROVAN_EXPORT_BENCHMARK(ynab);
MIROVAN_EXPORT_BENCHMARK(actual);
MIROVAN_EXPORT_BENCHMARK(lunchMoney);
MIROVAN_EXPORT_BENCHMARK(xero);
MIROVAN_EXPORT_BENCHMARK(qif);
MIROVAN_EXPORT_BENCHMARK(beancount);
MIROVAN_EXPORT_BENCHMARK(ledger);
MIROVAN_EXPORT_BENCHMARK(ofx);
MIROVAN_EXPORT_BENCHMARK(ofx1);
MIROVAN_EXPORT_BENCHMARK(qfx);
MIROVAN_EXPORT_BENCHMARK(qbo);
