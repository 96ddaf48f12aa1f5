// Writes the archives and workbooks that check_workbooks.py hands to outside readers.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/export/Exporter.h"
#include "workbook/XLSXWriter.h"
#include "workbook/ZipFileWriter.h"

namespace {
using workbook::TimeZone;
using workbook::XLSXCell;
using workbook::XLSXColumn;
using workbook::XLSXSheet;

// Seconds since 2001-01-01 UTC: 8,473 days are 732,067,200 seconds, and 09:26:53 adds 34,013.
constexpr double march14 = 732'101'213;  // 2024-03-14T09:26:53Z

// Takes UTC fields and returns seconds on the same 2001 scale as march14. 2024-02-29 18:30:15 is
// day 8,459, so 730,857,600 + 66,615 = 730,924,215.
double momentOf(std::int64_t year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return static_cast<double>(workbook::daysFromCivil(year, month, day) * 86'400 + hour * 3600 +
                               minute * 60 + second - workbook::unixSecondsAt2001);
}

// Covers a short entry, an empty one and a large one under a non-ASCII name with a folder. The
// moment is 10:26:53 in Berlin, an hour ahead of UTC, so a reader can tell whether the zone was
// applied.
void writeArchive(const std::filesystem::path& path) {
    workbook::ZipFileWriter writer(path, TimeZone("Europe/Berlin"));
    writer.beginEntry("hello.txt", march14);
    writer.write(std::string_view("Hello, archive.\n"));
    writer.finishEntry();
    // Begun and finished without a write, which makes an entry of zero length.
    writer.beginEntry("empty.txt", march14);
    writer.finishEntry();
    writer.beginEntry("Überweisungen/große Datei.txt", march14);
    std::string line;
    for (int index = 0; index < 200'000; ++index) {
        // The second number jumps about, so the lines repeat less than a plain count would: index
        // 14 gives 110,866 % 104,729 = 6,137. The largest product, 199,999 * 7,919, still fits in
        // a 32-bit int; many more lines would overflow it. The entry comes to about 3.5 MB, passed
        // on in small writes.
        line = "line " + std::to_string(index) + " " + std::to_string(index * 7919 % 104'729) + "\n";
        writer.write(line);
    }
    writer.finish();
}

// The parse result is dereferenced unchecked, so pass only literals that are valid decimals.
platform::Decimal dec(std::string_view text) { return *platform::Decimal::parse(text); }

void writeStatement(const std::filesystem::path& path) {
    mirovan::ExportInput input;
    input.info.bankName = "Acme Bank";
    input.info.accountNumber = "DE89 3704 0044 0532 0130 00";
    input.info.currency = "EUR";
    input.info.periodStart = mirovan::LocalDate{2024, 2, 1};
    input.info.periodEnd = mirovan::LocalDate{2024, 2, 29};
    input.info.openingBalance = dec("1000.00");
    input.info.closingBalance = dec("3287.60");
    input.generatedAt = march14;
    const auto add = [&](mirovan::LocalDate date,
                         std::string description,
                         std::string_view amount,
                         std::optional<std::string_view>
                             balance,
                         std::optional<std::string>
                             reference) {
        mirovan::Transaction transaction;
        // Taken before the push, so the ids are 0, 1 and 2 in the order of the calls.
        transaction.id = static_cast<std::int64_t>(input.transactions.size());
        transaction.date = date;
        transaction.description = std::move(description);
        transaction.amount = dec(amount);
        if (balance) transaction.balance = dec(*balance);
        transaction.reference = std::move(reference);
        input.transactions.push_back(transaction);
    };
    // The amounts add up from the opening to the closing balance: 1000.00 - 12.50 + 2500.00 -
    // 199.90 = 3287.60. Change one and the balances must follow. The texts carry what XML and
    // spreadsheets treat specially: markup characters, quotes, a line break, leading spaces and a
    // reference that looks like a formula.
    add({2024, 2, 1}, "Coffee & Cake \"Zum Löwen\"", "-12.50", "987.50", std::nullopt);
    add({2024, 2, 15}, "Salary\nFebruary", "2500.00", "3487.50", "REF-001");
    add({2024, 2, 29}, "  Rent <flat 3>", "-199.90", std::nullopt, "=SUM(A1)");
    const mirovan::ExportOptions options;
    const mirovan::ExportContext context(input, options);
    const mirovan::Exporter::Bytes bytes = mirovan::Exporter::xlsx(context);
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

void writeCells(const std::filesystem::path& path) {
    const std::vector<XLSXColumn> columns = {
        {.title = "Kind", .width = 10, .wrap = false},
        {.title = "Value", .width = 20, .wrap = true},
    };
    // One row for each kind of cell, with awkward values among them: \x07 is a character XML 1.0
    // cannot hold, 90,000 seconds are 25 hours and so run past a day, and 40,000 characters exceed
    // the 32,767 that an XLSX cell may have.
    std::vector<XLSXSheet::Row> rows = {
        {XLSXCell::text("text"), XLSXCell::text("a\tb\r\nc & <d> \x07")},
        {XLSXCell::text("number"), XLSXCell::number(2.5)},
        {XLSXCell::text("date"), XLSXCell::date(momentOf(2024, 2, 29))},
        {XLSXCell::text("time"), XLSXCell::time(momentOf(2024, 2, 29, 18, 30, 15))},
        {XLSXCell::text("dateTime"), XLSXCell::dateTime(momentOf(2024, 2, 29, 18, 30, 15))},
        {XLSXCell::text("duration"), XLSXCell::duration(90'000)},
        {XLSXCell::text("empty"), XLSXCell::empty()},
        {XLSXCell::text("long"), XLSXCell::text(std::string(40'000, 'x'))},
    };
    // The names break the rules for sheet names one by one: "Data" and "data" differ only in case,
    // then come forbidden characters, 40 characters where 31 are allowed, and apostrophes at both
    // ends. The second sheet supplies its 1,500 rows through a function instead of a vector, and
    // the third has neither columns nor rows.
    const std::vector<XLSXSheet> sheets = {
        XLSXSheet("Data", columns, std::move(rows)),
        XLSXSheet("data",
                  columns,
                  1'500,
                  [](std::int64_t index) {
                      return XLSXSheet::Row{XLSXCell::text("row " + std::to_string(index)),
                                            XLSXCell::number(double(index))};
                  }),
        XLSXSheet("Q1/Q2: [plan]*", {}, {}),
        XLSXSheet(std::string(40, 'n'), columns, {}),
        XLSXSheet("' '", columns, {}),
    };
    const workbook::XLSXWriter writer{.timeZone = TimeZone("UTC"), .modified = march14, .creator = "Fixture"};
    writer.write(sheets, path);
}
}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT-FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    // Creates missing parents too and accepts a folder that already exists, so the program can be
    // run again on the same one.
    std::filesystem::create_directories(folder);
    writeArchive(folder / "archive.zip");
    writeStatement(folder / "statement.xlsx");
    writeCells(folder / "cells.xlsx");
    return 0;
}
