// Writes the same 8-column sheet with XLSXWriter and with libxlsxwriter in constant-memory
// mode. Time is measured by Google Benchmark; the peak resident size of one run is measured
// in a forked child, so each writer's figure is its own.
#include "workbook/XLSXWriter.h"

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <benchmark/benchmark.h>
#include <xlsxwriter.h>

#include "bench/support/Memory.h"

namespace {
using workbook::XLSXCell;
using workbook::XLSXColumn;
using workbook::XLSXSheet;

// The libxlsxwriter arrays and autofilter range take their size from this constant; the XLSXWriter
// column list does not, so a changed column count must be made there too.
constexpr int columnCount = 8;

// One row in a form neither writer owns, so both get equal values. The Date and Booked columns
// share the same day, and only Booked uses the time fields.
struct RowValues {
    int year, month, day, hour, minute, second;
    std::string description;
    double amount;
    double balance;
    std::string reference;
    double count;
    std::string category;
};

// Depends on the index alone, so each repetition and both writers produce the same rows. Index 100
// gives 17 April 2024, 04:40:40, amount -49.00, balance 1001.00, "REF-3100" and "Transport".
RowValues rowValues(std::int64_t index) {
    // Days stay within 1 to 28, so the date exists in every month, February included.
    const int day = static_cast<int>(index % 28) + 1;
    return {2024,
            static_cast<int>(index / 28 % 12) + 1,
            day,
            static_cast<int>(index % 24),
            static_cast<int>(index % 60),
            static_cast<int>(index * 7 % 60),
            "Card payment " + std::to_string(index) + " Supermarket Köln",
            static_cast<double>(index % 10'000) / 100.0 - 50.0,
            1000.0 + static_cast<double>(index) / 100.0,
            "REF-" + std::to_string(index * 31),
            static_cast<double>(index),
            index % 3 == 0 ? "Groceries" : "Transport"};
}

// Converts the date to seconds and moves the origin by unixSecondsAt2001. Without the time the
// result is midnight; for row 100 the time adds 4 * 3600 + 40 * 60 + 40 = 16,840 seconds.
double momentOf(const RowValues& row, bool withTime) {
    const std::int64_t days = workbook::daysFromCivil(row.year, row.month, row.day);
    const std::int64_t seconds = withTime ? row.hour * 3600 + row.minute * 60 + row.second : 0;
    return static_cast<double>(days * 86'400 + seconds - workbook::unixSecondsAt2001);
}

// The process id keeps benchmarks running at the same time from writing to one file.
std::filesystem::path outputPath(const char* name) {
    return std::filesystem::temp_directory_path() /
           (std::string("workbook-bench-") + std::to_string(::getpid()) + name);
}

void writeWithXLSXWriter(std::int64_t rows, const std::filesystem::path& path) {
    const std::vector<XLSXColumn> columns = {
        {.title = "Date", .width = 12},
        {.title = "Description", .width = 40},
        {.title = "Amount", .width = 12},
        {.title = "Balance", .width = 12},
        {.title = "Reference", .width = 16},
        {.title = "Count", .width = 10},
        {.title = "Category", .width = 14},
        {.title = "Booked", .width = 20},
    };
    // The sheet gets a row count and a function from index to row, so no list of all rows is built
    // here.
    const std::vector<XLSXSheet> sheets = {XLSXSheet("Data", columns, rows, [](std::int64_t index) {
        RowValues row = rowValues(index);
        // Cells follow the order of the columns above. The last one reads the row after its
        // strings were moved out, which works because momentOf uses only the integer fields.
        return XLSXSheet::Row{XLSXCell::date(momentOf(row, false)),
                              XLSXCell::text(std::move(row.description)),
                              XLSXCell::number(row.amount),
                              XLSXCell::number(row.balance),
                              XLSXCell::text(std::move(row.reference)),
                              XLSXCell::number(row.count),
                              XLSXCell::text(std::move(row.category)),
                              XLSXCell::dateTime(momentOf(row, true))};
    })};
    const workbook::XLSXWriter writer{.creator = "bench"};
    writer.write(sheets, path);
}

void writeWithLibxlsxwriter(std::int64_t rows, const std::filesystem::path& path) {
    // In constant-memory mode a row is flushed once a later one is begun, so cells must be written
    // in ascending row order, header first.
    lxw_workbook_options options = {.constant_memory = LXW_TRUE, .tmpdir = nullptr, .use_zip64 = LXW_FALSE};
    lxw_workbook* workbook = workbook_new_opt(path.c_str(), &options);
    lxw_worksheet* sheet = workbook_add_worksheet(workbook, "Data");
    // The workbook owns its sheets and formats; workbook_close frees them.
    lxw_format* bold = workbook_add_format(workbook);
    format_set_bold(bold);
    lxw_format* date = workbook_add_format(workbook);
    format_set_num_format(date, "yyyy-mm-dd");
    lxw_format* dateTime = workbook_add_format(workbook);
    format_set_num_format(dateTime, "yyyy-mm-dd hh:mm:ss");
    const char* titles[columnCount] = {
        "Date", "Description", "Amount", "Balance", "Reference", "Count", "Category", "Booked"};
    const double widths[columnCount] = {12, 40, 12, 12, 16, 10, 14, 20};
    for (lxw_col_t column = 0; column < columnCount; ++column) {
        worksheet_set_column(sheet, column, column, widths[column], nullptr);
    }
    worksheet_freeze_panes(sheet, 1, 0);
    // The header is row 0 and the data fills rows 1 to `rows`, so the last row is `rows` itself,
    // with no 1 subtracted.
    worksheet_autofilter(sheet, 0, 0, static_cast<lxw_row_t>(rows), columnCount - 1);
    for (lxw_col_t column = 0; column < columnCount; ++column) {
        worksheet_write_string(sheet, 0, column, titles[column], bold);
    }
    for (std::int64_t index = 0; index < rows; ++index) {
        const RowValues row = rowValues(index);
        const auto r = static_cast<lxw_row_t>(index + 1);
        // Brace initialisation rejects narrowing from int, hence the casts here and below.
        lxw_datetime day = {
            row.year, static_cast<uint8_t>(row.month), static_cast<uint8_t>(row.day), 0, 0, 0};
        lxw_datetime booked = {row.year,
                               static_cast<uint8_t>(row.month),
                               static_cast<uint8_t>(row.day),
                               static_cast<uint8_t>(row.hour),
                               static_cast<uint8_t>(row.minute),
                               static_cast<double>(row.second)};
        // Dates are stored as plain serial numbers; without the format the cell would show a
        // number.
        worksheet_write_datetime(sheet, r, 0, &day, date);
        worksheet_write_string(sheet, r, 1, row.description.c_str(), nullptr);
        worksheet_write_number(sheet, r, 2, row.amount, nullptr);
        worksheet_write_number(sheet, r, 3, row.balance, nullptr);
        worksheet_write_string(sheet, r, 4, row.reference.c_str(), nullptr);
        worksheet_write_number(sheet, r, 5, row.count, nullptr);
        worksheet_write_string(sheet, r, 6, row.category.c_str(), nullptr);
        worksheet_write_datetime(sheet, r, 7, &booked, dateTime);
    }
    // Closing is what assembles the file. Aborting on an error keeps a failed write from being
    // reported as a timing.
    if (workbook_close(workbook) != LXW_NO_ERROR) std::abort();
}

// Both writers go through this one function, so their timings and counters are taken the same way.
void run(benchmark::State& state, void (*write)(std::int64_t, const std::filesystem::path&),
         const char* name) {
    const std::int64_t rows = state.range(0);
    const std::filesystem::path path = outputPath(name);
    for (auto _ : state) write(rows, path);
    // One further write after the timed loop, so measuring memory adds nothing to the reported
    // time.
    state.counters["peak_rss_kib"] = static_cast<double>(bench::peakResidentKiB([&] { write(rows, path); }));
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    // The counter holds the rows of one iteration; the library multiplies by the iterations and
    // divides by the time. 50,000 rows at 0.1 s each give 500,000 per second.
    state.counters["rows_per_second"] =
        benchmark::Counter(static_cast<double>(rows), benchmark::Counter::kIsIterationInvariantRate);
    // Must come after file_size, which needs the file in place.
    std::filesystem::remove(path);
}

void BM_XLSXWriter(benchmark::State& state) { run(state, writeWithXLSXWriter, "-ours.xlsx"); }
void BM_libxlsxwriter(benchmark::State& state) { run(state, writeWithLibxlsxwriter, "-lxw.xlsx"); }

// Wall time also counts waiting on the disk, which CPU time would leave out. Both benchmarks take
// the same row counts so that their results can be compared.
BENCHMARK(BM_XLSXWriter)->Arg(50'000)->Arg(200'000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_libxlsxwriter)->Arg(50'000)->Arg(200'000)->Unit(benchmark::kMillisecond)->UseRealTime();
}  // namespace
