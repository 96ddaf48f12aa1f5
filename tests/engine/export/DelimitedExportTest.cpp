/*
 * Checks the delimiter-separated exports byte for byte, from the quoting of one field up to whole
 * files for CSV, YNAB, Actual, Lunch Money and Xero. The quoting and formula tests call Exporter's
 * functions directly. The others build transactions, send them through written, and compare either
 * the whole text or, through body, what follows the header row. Rows end in CRLF, which body
 * relies on to find where the header stops.
 */
#include <tuple>

#include <gtest/gtest.h>

#include "engine/export/Exporter.h"
#include "tests/engine/export/ExportFixtures.h"

namespace mirovan {
namespace {
using testing::day;
using testing::line;
using testing::text;

// The input carries transactions and nothing else, so any column or figure in the result comes
// from the lines themselves or from the options. A test that needs other settings passes a changed
// copy of the fixture's options.
std::string written(ExportFormat format, std::vector<Transaction> transactions,
                    ExportOptions chosen = testing::options()) {
    ExportInput input;
    input.transactions = std::move(transactions);
    return testing::exportText(input, format, chosen);
}

/// The data lines of a file, without the header row.
std::string body(const std::string& file) { return file.substr(file.find("\r\n") + 2); }

// A field is quoted when it holds the delimiter in use, a quote, a CR or an LF, or when it begins
// or ends with a space. So "a,b" is quoted between commas but stays bare between semicolons, and a
// space inside a field changes nothing. Quotes within a quoted field are doubled.
TEST(DelimitedExportTest, QuotesOnlyFieldsThatNeedIt) {
    const std::tuple<std::string_view, std::string_view, std::string_view> cases[] = {
        {"plain", ",", "plain"},
        {"a,b", ",", "\"a,b\""},
        {"a,b", ";", "a,b"},
        {"say \"hi\"", ",", "\"say \"\"hi\"\"\""},
        {"two\nlines", ",", "\"two\nlines\""},
        {"car\rriage", ",", "\"car\rriage\""},
        {" lead", ",", "\" lead\""},
        {"trail ", ",", "\"trail \""},
        {"in side", ",", "in side"},
        {"", ",", ""},
        {"a\tb", "\t", "\"a\tb\""},
    };
    for (const auto& [field, delimiter, expected] : cases) {
        SCOPED_TRACE(field);
        // A table of one row and one field, written without a byte-order mark, leaves just the
        // field and its line end to compare.
        EXPECT_EQ(text(Exporter::delimitedText({{std::string(field)}}, delimiter, false)),
                  std::string(expected) + "\r\n");
    }
    // The last argument puts a UTF-8 byte-order mark before the first row. The empty last field
    // keeps its delimiter ("c;"), so both rows have two fields.
    EXPECT_EQ(text(Exporter::delimitedText({{"a", "b"}, {"c", ""}}, ";", true)),
              "\xEF\xBB\xBF"
              "a;b\r\nc;\r\n");
}

// A spreadsheet takes a cell that starts with =, +, - or @ as a formula, and the leading
// apostrophe turns it into text. Only the first character left after cleaning counts: "a=b" is
// untouched, while " \t=x" would slip through if its raw first character, a space, were tested.
TEST(DelimitedExportTest, KeepsFormulasFromRunning) {
    const std::tuple<std::string_view, std::string_view> cases[] = {
        {"=SUM(A1)", "'=SUM(A1)"},
        {"-5 fee", "'-5 fee"},
        {"+44 20 7946", "'+44 20 7946"},
        {"@user", "'@user"},
        {" \t=x", "'=x"},  // judged after cleaning
        {"a=b", "a=b"},
        {"", ""},
    };
    for (const auto& [raw, expected] : cases) {
        SCOPED_TRACE(raw);
        EXPECT_EQ(Exporter::spreadsheetSafeText(raw), expected);
    }
    // Amounts keep their sign.
    EXPECT_EQ(body(written(ExportFormat::actual, {line(day(2024, 3, 5), "-5 fee", "-5")})),
              "2024-03-05,'-5 fee,,-5.00\r\n");
}

// With a decimal comma, a comma delimiter would cut 1234,50 in two or force quotes around every
// amount, so the delimiter becomes a semicolon. A semicolon or tab chosen by the user does not
// clash and is kept.
TEST(DelimitedExportTest, MovesTheCSVDelimiterOffTheDecimalSeparator) {
    auto chosen = testing::options();
    chosen.csvDecimalSeparator = ",";
    const std::vector<Transaction> lines = {line(day(2024, 3, 5), "Rent", "1234.5")};
    EXPECT_EQ(body(written(ExportFormat::csv, lines, chosen)), "2024-03-05;Rent;1234,50\r\n");
    chosen.csvDelimiter = ";";
    EXPECT_EQ(body(written(ExportFormat::csv, lines, chosen)), "2024-03-05;Rent;1234,50\r\n");
    chosen.csvDelimiter = "\t";
    EXPECT_EQ(body(written(ExportFormat::csv, lines, chosen)), "2024-03-05\tRent\t1234,50\r\n");
}

// The optional columns are decided once for the whole statement, so that all rows have the same
// number of fields. An empty reference counts as none, but one of two spaces brings the column in,
// because presence is judged before cleaning.
TEST(DelimitedExportTest, AddsBalanceAndReferenceColumnsOnlyWhenSomeLineHasOne) {
    auto chosen = testing::options();
    const auto header = [&](std::vector<Transaction> lines) {
        const std::string file = written(ExportFormat::csv, std::move(lines), chosen);
        return file.substr(0, file.find("\r\n"));
    };
    EXPECT_EQ(header({line(day(2024, 3, 5), "a", "1")}),
              "\xEF\xBB\xBF"
              "Date,Description,Amount");
    EXPECT_EQ(header({line(day(2024, 3, 5), "a", "1", {}, "")}),
              "\xEF\xBB\xBF"
              "Date,Description,Amount");
    EXPECT_EQ(header({line(day(2024, 3, 5), "a", "1", {}, "  ")}),
              "\xEF\xBB\xBF"
              "Date,Description,Amount,Reference");
    EXPECT_EQ(header({line(day(2024, 3, 5), "a", "1", "5")}),
              "\xEF\xBB\xBF"
              "Date,Description,Amount,Balance");
    // Turning the option off drops the column even though the line has a balance.
    chosen.includeBalance = false;
    EXPECT_EQ(header({line(day(2024, 3, 5), "a", "1", "5")}),
              "\xEF\xBB\xBF"
              "Date,Description,Amount");

    chosen.includeBalance = true;
    const auto file = written(ExportFormat::csv,
                              {line(day(2024, 3, 5), "a", "1", "5", "  "), line(day(2024, 3, 6), "b", "2")},
                              chosen);
    // The blank reference is written empty, yet its column stays. The second line has neither
    // value and ends in two empty fields, which keeps it at five like the first.
    EXPECT_EQ(body(file), "2024-03-05,a,1.00,5.00,\r\n2024-03-06,b,2.00,,\r\n");
}

// An empty pattern gives an empty date field, not a default format. A formatted date goes through
// the same quoting as other fields, so commas in the pattern are harmless.
TEST(DelimitedExportTest, WritesCSVDatesByThePattern) {
    auto chosen = testing::options();
    const std::vector<Transaction> lines = {line(day(2024, 3, 5), "a", "1")};
    chosen.csvDatePattern = "";
    EXPECT_EQ(body(written(ExportFormat::csv, lines, chosen)), ",a,1.00\r\n");
    chosen.csvDatePattern = "dd,MM,yyyy";
    EXPECT_EQ(body(written(ExportFormat::csv, lines, chosen)), "\"05,03,2024\",a,1.00\r\n");
}

// Of these formats only CSV starts with a byte-order mark, and without lines it has no optional
// columns.
TEST(DelimitedExportTest, WritesOnlyTheHeaderForAnEmptyStatement) {
    EXPECT_EQ(written(ExportFormat::csv, {}),
              "\xEF\xBB\xBF"
              "Date,Description,Amount\r\n");
    EXPECT_EQ(written(ExportFormat::ynab, {}), "Date,Payee,Memo,Outflow,Inflow\r\n");
    EXPECT_EQ(written(ExportFormat::actual, {}), "Date,Payee,Notes,Amount\r\n");
    EXPECT_EQ(written(ExportFormat::lunchMoney, {}), "date,payee,amount,category,notes,tags\r\n");
    EXPECT_EQ(written(ExportFormat::xero, {}), "*Date,*Amount,Payee,Description,Reference,Check Number\r\n");
}

// The sign picks the column, Outflow or Inflow, and the figure is written without it. Zero belongs
// to neither, so both stay empty. Rounded to two digits, 0.004 would turn into 0.00 and the
// movement would be lost.
TEST(DelimitedExportTest, SplitsYNABAmountsBySignToTheirLastDigit) {
    // Issue 81: written whole, never rounded to the currency's two digits.
    const auto file = written(ExportFormat::ynab,
                              {line(day(2024, 3, 5), "tiny out", "-0.004"),
                               line(day(2024, 3, 5), "nothing", "0"),
                               line(day(2024, 3, 5), "tiny in", "0.004"),
                               line(day(2024, 3, 5), "pay", "-12.345")});
    EXPECT_EQ(body(file),
              "2024-03-05,tiny out,,0.004,\r\n"
              "2024-03-05,nothing,,,\r\n"
              "2024-03-05,tiny in,,,0.004\r\n"
              "2024-03-05,pay,,12.345,\r\n");
}

// This format counts spending as positive: -12.30 is written as 12.30, and a refund of 4 as -4.00.
TEST(DelimitedExportTest, TurnsLunchMoneySignsAround) {
    const auto file =
        written(ExportFormat::lunchMoney,
                {line(day(2024, 3, 5), "Groceries", "-12.30"), line(day(2024, 3, 6), "Refund", "4")});
    EXPECT_EQ(body(file), "2024-03-05,Groceries,12.30,,,\r\n2024-03-06,Refund,-4.00,,,\r\n");
}
}  // namespace
}  // namespace mirovan
