// Files made to exhaust the engine: delimited text of millions of rows or empty cells, PDF
// pages of characters piled on one spot or overlapping, and images of huge frames. Each is converted once in
// a child process; the counters give how far the conversion raised the child's resident size (used_mib), the
// budget (ten times the file plus 64 MB for delimited text), the time, and whether it converted or was
// refused. Delimited files either convert within their budget or are refused.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <sys/mman.h>

#include "bench/support/Memory.h"
#include "engine/conversion/Converter.h"
#include "engine/reading/CSVReader.h"
#include "engine/reading/Extractor.h"
#include "engine/records/MirovanError.h"
#include "tests/fixtures/Fixtures.h"
#include "tests/fixtures/StatementPDF.h"

namespace mirovan {
namespace {
using Bytes = std::vector<std::uint8_t>;

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string twoDigits(std::int64_t value) { return (value < 10 ? "0" : "") + std::to_string(value); }

/// A bank export of `rows` lines of about 43 bytes: 1,000,000 rows make 43 MB.
Bytes bankStatement(std::int64_t rows) {
    std::string text = "Date,Description,Amount,Balance\n";
    text.reserve(static_cast<std::size_t>(rows) * 44);
    for (std::int64_t row = 0; row < rows; ++row) {
        text += twoDigits(row % 28 + 1) + "." + twoDigits(row / 28 % 12 + 1) + ".2024,Card payment ";
        text += std::to_string(row % 977) + ",-" + std::to_string(row % 100) + ".50," +
                std::to_string(100000 + row % 9000) + ".25\n";
    }
    return bytesOf(text);
}

enum class Case {
    bankRows,
    emptyCellLines,
    oneLineOfCells,
    oneCharacterRows,
    pairRows,
    transactionsAtTheLimit,
    linesAtTheLimit,
    transactionsWithinTheSizeLimit,
    linesWithinTheSizeLimit,
    wideTransactionsWithinTheSizeLimit,
    longDescriptionsWithinTheSizeLimit
};

/// `header` and as many `row`s of `width` cells as the file's own cell limit takes, within the
/// size of a text file.
std::string mostRowsTheLimitTakes(const std::string& header, const std::string& row, std::size_t width) {
    const auto text = [&](std::size_t rows) {
        std::string result = header;
        for (std::size_t index = 0; index < rows; ++index) result += row;
        return result;
    };
    const auto fits = [&](std::size_t rows) {
        const std::size_t size = header.size() + rows * row.size();
        const std::size_t withHeader = rows + (header.empty() ? 0 : 1);
        return withHeader * width <= CSVReader::cellLimit(size, size, static_cast<double>(width));
    };
    std::size_t low = 0;
    std::size_t high = std::min(CSVReader::maxCells, (Extractor::maxTextBytes - header.size()) / row.size());
    while (low < high) {
        const std::size_t middle = (low + high + 1) / 2;
        if (fits(middle)) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    return text(low);
}

Bytes hostileText(Case kind) {
    constexpr std::size_t size = 50'000'000;
    std::string text;
    switch (kind) {
        case Case::bankRows: return bankStatement(std::int64_t{1'000'000});
        case Case::emptyCellLines:
            for (std::string line(99, ','); text.size() + 100 <= size;) text += line + "\n";
            break;
        case Case::oneLineOfCells:
            for (text = "x"; text.size() + 2 <= size;) text += ",x";
            break;
        case Case::oneCharacterRows:
            for (; text.size() + 2 <= size;) text += "a\n";
            break;
        case Case::pairRows:
            for (; text.size() + 4 <= size;) text += "1,2\n";
            break;
        case Case::transactionsAtTheLimit:
            // The smallest rows that still make transactions, a million cells of them.
            text = "Date,Amount\n";
            for (int row = 1; row < 500'000; ++row)
                text += "01.02.2024," + std::to_string(row % 100) + ".50\n";
            break;
        case Case::linesAtTheLimit:
            // One cell per line, a million of them: no table.
            for (int line = 1; line < 1'000'000; ++line) text += "a\n";
            break;
        // The costliest shapes per byte, each as large as its file's limit takes.
        case Case::transactionsWithinTheSizeLimit:
            return bytesOf(mostRowsTheLimitTakes("Date,Amount\n", "01.02.2024,12.50\n", 2));
        case Case::linesWithinTheSizeLimit: return bytesOf(mostRowsTheLimitTakes("", "a\n", 1));
        case Case::wideTransactionsWithinTheSizeLimit: {
            std::string header = "Date,Amount";
            std::string row = "01.02.2024,1.50";
            for (int column = 3; column <= 40; ++column) {
                header += ",C" + std::to_string(column);
                row += ",x";
            }
            return bytesOf(mostRowsTheLimitTakes(header + "\n", row + "\n", 40));
        }
        case Case::longDescriptionsWithinTheSizeLimit:
            return bytesOf(mostRowsTheLimitTakes(
                "Date,Description,Amount\n", "01.02.2024," + std::string(1'000, 'd') + ",1.50\n", 3));
    }
    return bytesOf(text);
}

/// Converts `file` once in a child; the counters say how much memory and time it took. The
/// outcome comes back through shared memory, so the parent never converts and keeps its size.
void measure(benchmark::State& state, const Bytes& file, std::string_view name, double budgetMiB) {
    constexpr std::size_t outcomeBytes = 256;
    void* shared = ::mmap(nullptr, outcomeBytes, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (shared == MAP_FAILED) std::abort();
    char* outcome = static_cast<char*>(shared);
    long usedKiB = 0;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        usedKiB = bench::addedResidentKiB([&] {
            std::string said = "converted";
            try {
                benchmark::DoNotOptimize(Converter().convert(file, name));
            } catch (const MirovanError& error) {
                said = error.detail().empty() ? error.what() : error.detail();
            }
            said.copy(outcome, outcomeBytes - 1);
        });
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["file_mib"] = static_cast<double>(file.size()) / (1024 * 1024);
    state.counters["used_mib"] = static_cast<double>(usedKiB) / 1024;
    if (budgetMiB > 0) state.counters["budget_mib"] = budgetMiB;
    state.counters["seconds"] = seconds;
    state.SetLabel(std::string(outcome));
    ::munmap(shared, outcomeBytes);
}

void ConvertHostileText(benchmark::State& state) {
    const Bytes file = hostileText(static_cast<Case>(state.range(0)));
    const double budget = 10.0 * static_cast<double>(file.size()) / (1024 * 1024) + 64;
    measure(state, file, "hostile.csv", budget);
}
BENCHMARK(ConvertHostileText)->ArgName("case")->DenseRange(0, 10)->Unit(benchmark::kSecond)->Iterations(1);

/// A bank export within the cell limit, converted in full.
void ConvertHundredThousandRows(benchmark::State& state) {
    const Bytes file = bankStatement(100'000);
    measure(state, file, "bank.csv", 10.0 * static_cast<double>(file.size()) / (1024 * 1024) + 64);
}
BENCHMARK(ConvertHundredThousandRows)->Unit(benchmark::kSecond)->Iterations(1);

/// One PDF page of 200,000 characters drawn five at a time on one spot, after a page of text.
void ConvertOverlappingTextPage(benchmark::State& state) {
    std::string content = "BT /F1 12 Tf\n";
    for (int word = 0; word < 40'000; ++word) {
        const std::string digits = std::to_string(100'000 + word).substr(1);
        content += "1 0 0 1 100 700 Tm (" + digits + ") Tj\n";
    }
    const Bytes file =
        fixtures::handWrittenPDF({{.content = "BT /F1 12 Tf 72 700 Td (A sound first page of words) Tj ET"},
                                  {.content = content + "ET"}});
    measure(state, file, "piled.pdf", 0);
}
BENCHMARK(ConvertOverlappingTextPage)->Unit(benchmark::kSecond)->Iterations(1);

/// A page just under the character cap: 95,000 single digits drawn on one spot, the costliest
/// layout of such a page unless piled characters are left out.
void ConvertPiledPageUnderTheCap(benchmark::State& state) {
    std::string content = "BT /F1 12 Tf\n";
    for (int digit = 0; digit < 95'000; ++digit)
        content += "1 0 0 1 100 700 Tm (" + std::to_string(digit % 10) + ") Tj\n";
    const Bytes file = fixtures::handWrittenPDF({{.content = content + "ET"}});
    measure(state, file, "piled.pdf", 0);
}
BENCHMARK(ConvertPiledPageUnderTheCap)->Unit(benchmark::kSecond)->Iterations(1);
/// 500 pages (the most a PDF may have) of 90,000 characters each, in lines of digits that
/// overlap without piling on one spot: refused once the conversion has read 5,000,000 characters.
void ConvertFiveHundredPagesOfOverlappingText(benchmark::State& state) {
    std::string content = "BT /F1 10 Tf\n";
    for (int word = 0; word < 1'500; ++word) {
        std::string digits;
        for (int repeat = 0; repeat < 10; ++repeat) digits += std::to_string(100'000 + word).substr(1) + "0";
        content += "1 0 0 1 " + std::to_string(20 + word * 7 % 40) + " " + std::to_string(100 + word * 0.4) +
                   " Tm (" + digits + ") Tj\n";
    }
    const std::vector<fixtures::HandWrittenPage> pages(500, {.content = content + "ET"});
    measure(state, fixtures::handWrittenPDF(pages), "overlapping.pdf", 0);
}
BENCHMARK(ConvertFiveHundredPagesOfOverlappingText)->Unit(benchmark::kSecond)->Iterations(1);

/// A TIFF of 50 blank frames of a hundred megapixels: refused from the frames' headers.
void ConvertFiftyHugeFrames(benchmark::State& state) {
    measure(state, fixtures::blankTiff(50, 10'000, 9'999), "frames.tiff", 0);
}
BENCHMARK(ConvertFiftyHugeFrames)->Unit(benchmark::kSecond)->Iterations(1);
}  // namespace
}  // namespace mirovan
