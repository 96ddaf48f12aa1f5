/*
 * Times the CSV reader on generated statements of three sizes and fits the results to linear
 * growth, so a slowdown that rises faster than the input shows in the report. A second benchmark
 * only converts the largest statement from UTF-8 to UTF-16, which gives a floor for the reader's
 * time. Both fetch their bytes from one cached generator before the timed loop starts.
 */
#include "engine/reading/CSVReader.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <unicode/unistr.h>

namespace {
// A bank export of `rows` lines of about 100 bytes each: 160,000 rows make 16 MB, six cells a row
// just under the reader's limit of 1,000,000 cells.
const std::vector<std::uint8_t>& statement(std::int64_t rows) {
    // Holds a single size at a time. A call with another row count rewrites this same vector, so a
    // reference from an earlier call then shows the new content.
    static std::vector<std::uint8_t> bytes;
    static std::int64_t madeFor = -1;
    if (madeFor == rows) return bytes;
    std::string text = "Booking date;Value date;Description;Amount;Balance;Reference\n";
    char number[32];
    for (std::int64_t row = 0; row < rows; ++row) {
        const auto appendNumber = [&](std::int64_t value) {
            text.append(number, std::to_chars(number, number + sizeof number, value).ptr);
        };
        const auto appendDate = [&] {
            // Days stop at 28, so each date exists in every month. Row 0 gives 01.01., row 28
            // gives 01.02., and row 336 is back at 01.01.
            const std::int64_t day = row % 28 + 1;
            const std::int64_t month = row / 28 % 12 + 1;
            if (day < 10) text += '0';
            appendNumber(day);
            text += '.';
            if (month < 10) text += '0';
            appendNumber(month);
            text += ".2024";
        };
        appendDate();
        text += ';';
        appendDate();
        // The doubled quotes and the two-byte letters make the reader unescape and decode, not
        // just split at semicolons.
        text += ";\"Card payment, Café Nord \"\"Östermalm\"\" ";
        appendNumber(row % 977);
        text += "\";-";
        appendNumber(row % 100000);
        text += ",50;12.345,67;REF";
        appendNumber(1'000'000 + row);
        text += '\n';
    }
    bytes.assign(text.begin(), text.end());
    madeFor = rows;
    return bytes;
}

void BM_CSVReaderRead(benchmark::State& state) {
    const auto& bytes = statement(state.range(0));
    for (auto _ : state) {
        auto result = mirovan::CSVReader::read(bytes, /*plainText=*/false);
        benchmark::DoNotOptimize(result.rows.data());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
    // The fit is against bytes, not rows.
    state.SetComplexityN(static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_CSVReaderRead)
    ->Arg(40'000)
    ->Arg(80'000)
    ->Arg(160'000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The raw work for comparison: ICU converting the same bytes from UTF-8 to UTF-16.
void BM_ICUFromUTF8(benchmark::State& state) {
    const auto& bytes = statement(state.range(0));
    for (auto _ : state) {
        const auto text = icu::UnicodeString::fromUTF8(icu::StringPiece(
            reinterpret_cast<const char*>(bytes.data()), static_cast<std::int32_t>(bytes.size())));
        benchmark::DoNotOptimize(text.getBuffer());
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(bytes.size()));
}
BENCHMARK(BM_ICUFromUTF8)->Arg(160'000)->Unit(benchmark::kMillisecond);
}  // namespace
