/*
 * Builds xlsx workbooks in memory, opens them again as zip archives and looks for exact XML
 * fragments in their parts. Each test fills an ExportInput, and workbookOf wraps it in an
 * ExportContext and has Exporter write it. Sheet 1 holds the transactions and sheet 2 the summary.
 * Because fragments are compared as text, the order of attributes and cells matters as much as
 * their values.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/export/Exporter.h"
#include "tests/workbook/ZipReading.h"

namespace mirovan {
namespace {
using ::testing::HasSubstr;
using ::testing::Not;
using workbook::testing::ZipArchive;

// The parse result is dereferenced unchecked, so pass only text that is a valid decimal.
platform::Decimal dec(std::string_view text) { return *platform::Decimal::parse(text); }

// Balance and reference stay unset; a test that needs them sets them on the stored transaction
// afterwards.
Transaction line(std::int64_t id, LocalDate date, std::string description, std::string_view amount) {
    Transaction transaction;
    transaction.id = id;
    transaction.date = date;
    transaction.description = std::move(description);
    transaction.amount = dec(amount);
    return transaction;
}

ZipArchive workbookOf(const ExportInput& input, const ExportOptions& options = {}) {
    const ExportContext context(input, options);
    return ZipArchive(Exporter::xlsx(context));
}

// The value's XML goes in as it is, so the caller escapes it. An empty one gives a row with its
// label alone, which is how a missing value is expected to look.
std::string summaryRow(int row, std::string_view label, std::string_view valueXML) {
    return "<row r=\"" + std::to_string(row) + "\"><c r=\"A" + std::to_string(row) +
           "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" + std::string(label) + "</t></is></c>" +
           std::string(valueXML) + "</row>";
}

TEST(ExcelExportTest, WritesTransactionsAsTypedCells) {
    ExportInput input;
    input.info.currency = "EUR";
    // The count is in seconds from the start of 2001 in UTC. A Unix time put here would come out
    // 31 years late.
    input.generatedAt = 732'101'213;  // 2024-03-14T09:26:53Z
    input.transactions = {line(0, {2024, 2, 29}, "  Coffee\nShop", "-12.5"),
                          line(1, {2024, 3, 1}, "Salary", "2500")};
    input.transactions[0].reference = "R&D";
    input.transactions[1].balance = dec("2487.505");
    const ZipArchive workbook = workbookOf(input);

    const std::string sheet = workbook.content("xl/worksheets/sheet1.xml");
    // Dates are day serials: 45351 is 29 February 2024 and 45352 the day after. The description
    // keeps its leading spaces and line break, which xml:space="preserve" protects, and the
    // ampersand is escaped. A line without a balance has no D cell at all, so C2 is followed
    // directly by E2.
    EXPECT_THAT(
        sheet,
        HasSubstr(R"(<row r="2"><c r="A2" s="2"><v>45351</v></c>)"
                  R"(<c r="B2" t="inlineStr" s="6"><is><t xml:space="preserve">  Coffee)"
                  "\n"
                  R"(Shop</t></is></c><c r="C2"><v>-12.5</v></c>)"
                  R"(<c r="E2" t="inlineStr"><is><t xml:space="preserve">R&amp;D</t></is></c></row>)"));
    // Here the reference is missing, so the row closes after D3. The balance keeps its third
    // decimal.
    EXPECT_THAT(sheet,
                HasSubstr(R"(<row r="3"><c r="A3" s="2"><v>45352</v></c>)"
                          R"(<c r="B3" t="inlineStr" s="6"><is><t xml:space="preserve">Salary</t></is></c>)"
                          R"(<c r="C3"><v>2500</v></c><c r="D3"><v>2487.505</v></c></row>)"));
    // The filter covers the header and both lines over all five columns, whichever cells a row
    // leaves out.
    EXPECT_THAT(sheet, HasSubstr(R"(<autoFilter ref="A1:E3"/>)"));
    EXPECT_THAT(
        workbook.content("xl/workbook.xml"),
        HasSubstr(
            R"(<sheet name="Transactions" sheetId="1" r:id="rId1"/><sheet name="Summary" sheetId="2" r:id="rId2"/>)"));
    const std::string core = workbook.content("docProps/core.xml");
    EXPECT_THAT(core, HasSubstr("<dc:title>Bank statement</dc:title><dc:creator>Mirovan</dc:creator>"));
    // The time written is the input's generatedAt, not the clock's, so the same input gives the
    // same stamp.
    EXPECT_THAT(core, HasSubstr(">2024-03-14T09:26:53Z</dcterms:modified>"));
}

// No period, currency or closing balance is given, so each is worked out. The period runs from the
// first line to the last (5 January is 45296, 12 January 45303), the currency falls back to USD,
// and the closing is 100 + 30.10 - 10.005 = 120.095. The zero line adds to neither total but is
// counted among the three transactions.
TEST(ExcelExportTest, SummarisesTheStatement) {
    ExportInput input;
    input.info.bankName = "Acme & Co";
    input.info.accountNumber = "DE89 3704 0044 0532 0130 00";
    input.info.openingBalance = dec("100");
    input.transactions = {line(0, {2024, 1, 5}, "in", "30.10"),
                          line(1, {2024, 1, 9}, "out", "-10.005"),
                          line(2, {2024, 1, 12}, "zero", "0")};
    const std::string sheet = workbookOf(input).content("xl/worksheets/sheet2.xml");
    const auto number = [](int row, std::string_view value) {
        return "<c r=\"B" + std::to_string(row) + "\"><v>" + std::string(value) + "</v></c>";
    };
    const auto text = [](int row, std::string_view value) {
        return "<c r=\"B" + std::to_string(row) + "\" t=\"inlineStr\"><is><t xml:space=\"preserve\">" +
               std::string(value) + "</t></is></c>";
    };
    // Joining the rows into one string also proves their order and that nothing stands between
    // them. Total out keeps its minus sign, and the account number is cut to its last four digits.
    const std::string expected =
        summaryRow(2, "Bank", text(2, "Acme &amp; Co")) + summaryRow(3, "Account (last 4)", text(3, "3000")) +
        summaryRow(4, "Currency", text(4, "USD")) +
        summaryRow(5, "Period start", "<c r=\"B5\" s=\"2\"><v>45296</v></c>") +
        summaryRow(6, "Period end", "<c r=\"B6\" s=\"2\"><v>45303</v></c>") +
        summaryRow(7, "Opening balance", number(7, "100")) + summaryRow(8, "Total in", number(8, "30.1")) +
        summaryRow(9, "Total out", number(9, "-10.005")) +
        summaryRow(10, "Closing balance", number(10, "120.095")) +
        summaryRow(11, "Transactions", number(11, "3"));
    EXPECT_THAT(sheet, HasSubstr(expected));
}

// Totals and the count have a true value of 0 without any lines, while figures that are unknown
// are left blank. An account ID from the options is trimmed but written in full, and the currency
// is upper-cased.
TEST(ExcelExportTest, WritesAnEmptyStatementWithZeroTotals) {
    ExportInput input;
    input.info.periodEnd = LocalDate{2024, 3, 31};
    ExportOptions options;
    options.currency = "jpy";
    options.accountID = "  ACC-123456789  ";
    const ZipArchive workbook = workbookOf(input, options);
    const std::string transactions = workbook.content("xl/worksheets/sheet1.xml");
    // The first row closes straight into the end of the sheet data, so no line follows the header
    // and the filter shrinks to that row.
    EXPECT_THAT(transactions, HasSubstr(R"(</row></sheetData><autoFilter ref="A1:E1"/>)"));
    const std::string summary = workbook.content("xl/worksheets/sheet2.xml");
    EXPECT_THAT(summary,
                HasSubstr(summaryRow(
                    3,
                    "Account (last 4)",
                    R"(<c r="B3" t="inlineStr"><is><t xml:space="preserve">ACC-123456789</t></is></c>)")));
    EXPECT_THAT(
        summary,
        HasSubstr(summaryRow(
            4, "Currency", R"(<c r="B4" t="inlineStr"><is><t xml:space="preserve">JPY</t></is></c>)")));
    EXPECT_THAT(summary, HasSubstr(summaryRow(2, "Bank", "")));
    // With no balance given there is nothing to derive a closing from, so it stays blank; a 0
    // would read as a real balance. The period end needs no transactions, since it comes from the
    // statement: 45382 is 31 March 2024.
    EXPECT_THAT(summary,
                HasSubstr(summaryRow(5, "Period start", "") +
                          summaryRow(6, "Period end", R"(<c r="B6" s="2"><v>45382</v></c>)") +
                          summaryRow(7, "Opening balance", "") +
                          summaryRow(8, "Total in", R"(<c r="B8"><v>0</v></c>)") +
                          summaryRow(9, "Total out", R"(<c r="B9"><v>0</v></c>)") +
                          summaryRow(10, "Closing balance", "") +
                          summaryRow(11, "Transactions", R"(<c r="B11"><v>0</v></c>)")));
}

TEST(ExcelExportTest, KeepsTheFractionsOfAmountsInAWholeUnitCurrency) {
    // Issue 81: JPY has no minor unit, yet a printed fraction is no figure to round away.
    ExportInput input;
    input.info.currency = "JPY";
    input.transactions = {line(0, {2024, 1, 5}, "a", "12.5"), line(1, {2024, 1, 6}, "b", "-7.4")};
    const std::string sheet = workbookOf(input).content("xl/worksheets/sheet1.xml");
    EXPECT_THAT(sheet, HasSubstr(R"(<c r="C2"><v>12.5</v></c>)"));
    EXPECT_THAT(sheet, HasSubstr(R"(<c r="C3"><v>-7.4</v></c>)"));
    // Neither line has a reference, so the cell is absent rather than empty.
    EXPECT_THAT(sheet, Not(HasSubstr(R"(r="E2")")));
}
}  // namespace
}  // namespace mirovan
