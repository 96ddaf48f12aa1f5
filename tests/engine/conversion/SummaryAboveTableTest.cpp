#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/conversion/Converter.h"
#include "platform/Clock.h"
#include "tests/fixtures/Scans.h"
#include "tests/fixtures/StatementPDF.h"
#include "tests/fixtures/SummaryStatements.h"
#include "tests/support/RecordPrinters.h"

// A summary printed above the transactions' header (a strip of headings over one row of values,
// a preamble of keys over values) is the statement's information: never the table's header nor a
// row, and its dates give the year of rows printed without one.
namespace mirovan {
namespace {
using ::testing::Contains;
using ::testing::Field;
using ::testing::Not;

// 1 June 2026: a year no statement here prints.
constexpr double june2026 = 802'008'000.0;

fixtures::Bytes bytesOf(const std::string& text) { return fixtures::Bytes(text.begin(), text.end()); }

/// What a reading must show: each transaction's date and amount, and its description unless the
/// statement was scanned (a recogniser may misread a letter).
enum class Descriptions { compared, skipped };

/// Date, description and amount of each transaction.
std::vector<std::string> linesOf(const ConversionResult& result, Descriptions descriptions) {
    std::vector<std::string> lines;
    for (const Transaction& transaction : result.transactions) {
        lines.push_back(transaction.date.isoText() + " | " +
                        (descriptions == Descriptions::compared ? transaction.description : "") + " | " +
                        transaction.amount.toString());
    }
    return lines;
}

std::vector<std::string> linesOf(const std::vector<fixtures::KnownLine>& known, Descriptions descriptions) {
    std::vector<std::string> lines;
    for (const fixtures::KnownLine& line : known)
        lines.push_back(line.date.isoText() + " | " +
                        (descriptions == Descriptions::compared ? line.description : "") + " | " +
                        platform::Decimal::parse(line.amount)->toString());
    return lines;
}

void expectReadsAsKnown(const ConversionResult& result, const fixtures::KnownStatement& statement,
                        Descriptions descriptions = Descriptions::compared) {
    EXPECT_EQ(linesOf(result, descriptions), linesOf(statement.lines, descriptions))
        << ::testing::PrintToString(result.issues);
    EXPECT_EQ(result.reconciliation.status, ReconciliationStatus::balanced())
        << ::testing::PrintToString(result.issues);
    EXPECT_EQ(result.reconciliation.openingBalance, platform::Decimal::parse(statement.opening));
    EXPECT_EQ(result.reconciliation.closingBalance, platform::Decimal::parse(statement.closing));
    EXPECT_THAT(result.issues, Not(Contains(Field(&Issue::kind, IssueKind::ambiguousDateOrder))));
}

std::vector<std::string> headersOf(const StatementTable& table) {
    std::vector<std::string> headers;
    for (const ColumnSpan& column : table.columns) headers.push_back(column.header);
    return headers;
}

/// The pages with the heading `bottom` of a right-aligned column printed on two lines: `top`
/// over `bottom`, both ending where `whole` ended.
std::vector<fixtures::Page> withTwoRowHeading(std::vector<fixtures::Page> pages, const std::string& whole,
                                              const std::string& top, const std::string& bottom) {
    for (fixtures::Page& page : pages) {
        std::vector<fixtures::Word> added;
        for (fixtures::Word& word : page.words) {
            if (word.text != whole) continue;
            const double right = word.x + fixtures::textWidth(whole, word.points);
            word.text = bottom;
            word.x = right - fixtures::textWidth(bottom, word.points);
            added.push_back({.x = right - fixtures::textWidth(top, word.points),
                             .baseline = word.baseline - word.points * 1.2,
                             .text = top,
                             .points = word.points});
        }
        page.words.insert(page.words.end(), added.begin(), added.end());
    }
    return pages;
}

TEST(SummaryAboveTableTest, ReadsACurrentAccountUnderASummaryStripInTheStripsYear) {
    // The strip's row of values, dated in the table's date column, opened the table: it became a
    // transaction, the real header a row, and the rows were dated in the current year.
    const platform::FixedClock clock(june2026);
    const platform::ScopedClock scoped(clock);
    const fixtures::KnownStatement statement = fixtures::currentAccountUnderSummaryStrip();
    const ConversionResult result =
        Converter().convert(fixtures::statementPDF(statement.layout), statement.fileName);
    expectReadsAsKnown(result, statement);
    std::vector<std::string> headers;
    for (const ColumnSpan& column : result.table.columns) headers.push_back(column.header);
    EXPECT_THAT(headers,
                ::testing::ElementsAre("DATE", "DESCRIPTION", "PAID OUT", "PAID IN", "BALANCE (GBP)"));
}

TEST(SummaryAboveTableTest, HeadsTheTableWithTheHeaderItsRowsFit) {
    const platform::FixedClock clock(june2026);
    const platform::ScopedClock scoped(clock);
    const fixtures::KnownStatement strip = fixtures::currentAccountUnderSummaryStrip();
    fixtures::KnownStatement plain = strip;
    // The first header-like line is the true header; the year stands in a line of its own.
    plain.layout.title = {"Northbank plc Current Account",
                          "Statement date 31/03/2025",
                          "Balance carried forward " + strip.layout.rows.back().cells.back()};
    const auto twoRows = [](const fixtures::KnownStatement& statement) {
        const auto pages = fixtures::statementPages(statement.layout);
        return fixtures::pdf(
            withTwoRowHeading(withTwoRowHeading(pages, "PAID OUT", "PAID", "OUT"), "PAID IN", "PAID", "IN"));
    };
    const std::vector<std::string> headers = {"DATE", "DESCRIPTION", "PAID OUT", "PAID IN", "BALANCE (GBP)"};
    const struct {
        const char* name;
        const fixtures::KnownStatement& statement;
        fixtures::Bytes pdf;
    } cases[] = {
        {"a summary strip over a header", strip, fixtures::statementPDF(strip.layout)},
        {"a summary strip over a header of two rows", strip, twoRows(strip)},
        {"the first header-like line is the header", plain, fixtures::statementPDF(plain.layout)},
        {"a header of two rows without a strip", plain, twoRows(plain)},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const ConversionResult result = Converter().convert(each.pdf, each.statement.fileName);
        expectReadsAsKnown(result, each.statement);
        EXPECT_EQ(headersOf(result.table), headers);
    }
}

TEST(SummaryAboveTableTest, ReadsACardStatementUnderASummaryStripScannedAt300Dpi) {
    // Its text PDF reads whole; scanned, "S$22,058.11" read as money made the strip's row of values
    // a transaction and the strip the header, and every row took the current year.
    const platform::FixedClock clock(june2026);
    const platform::ScopedClock scoped(clock);
    const fixtures::KnownStatement statement = fixtures::cardUnderSummaryStrip();
    const fixtures::Bytes textPDF = fixtures::statementPDF(statement.layout);
    expectReadsAsKnown(Converter().convert(textPDF, statement.fileName), statement);

    const ConversionResult scanned = Converter().convert(fixtures::scanOf(textPDF, 300), "card-scan.pdf");
    EXPECT_EQ(scanned.document.kind, DocumentKind::scannedPDF);
    expectReadsAsKnown(scanned, statement, Descriptions::skipped);
}

TEST(SummaryAboveTableTest, ReadsACardsStripAsItsBalancesOwed) {
    // The strip's dates ("14 Nov 2025") were no values to it: its line of values stayed a line the
    // amount of which "couldn't be read", and the card's balance went unread, so nothing was
    // checked and every export wrote a closing nobody printed.
    const platform::FixedClock clock(june2026);
    const platform::ScopedClock scoped(clock);
    for (const fixtures::CardStrip strip : {fixtures::CardStrip::creditLimitAndBalance,
                                            fixtures::CardStrip::minimumPaymentAndNewBalance,
                                            fixtures::CardStrip::previousAndNewBalance}) {
        SCOPED_TRACE(static_cast<int>(strip));
        const fixtures::KnownStatement statement = fixtures::cardUnderStrip(strip);
        const ConversionResult result =
            Converter().convert(fixtures::statementPDF(statement.layout), statement.fileName);
        expectReadsAsKnown(result, statement);
        EXPECT_TRUE(result.mapping.invertSign);
        EXPECT_TRUE(Converter::readsAsCard(result));
        EXPECT_EQ(result.info.periodEnd, (LocalDate{2025, 11, 14}));
        EXPECT_THAT(result.issues, Not(Contains(Field(&Issue::kind, IssueKind::unreadableAmount))));
        const auto ofx = Converter().export_(result, ExportFormat::ofx, ExportOptions{}, 0);
        EXPECT_THAT(std::string(ofx.begin(), ofx.end()), ::testing::Not(::testing::HasSubstr("2240.98")));
    }
}

TEST(SummaryAboveTableTest, ReadsAStripsDatesWithTwoDigitYears) {
    // "31 MAR 25" was no date to the strip: its values stayed a line whose amount "couldn't be
    // read", and the statement's date and balance were lost. Four-digit years read alike.
    const platform::FixedClock clock(june2026);
    const platform::ScopedClock scoped(clock);
    for (const fixtures::YearDigits digits : {fixtures::YearDigits::two, fixtures::YearDigits::four}) {
        SCOPED_TRACE(digits == fixtures::YearDigits::two ? "31 MAR 25" : "31 MAR 2025");
        const fixtures::KnownStatement statement = fixtures::currentAccountUnderDatedStrip(digits);
        const ConversionResult result =
            Converter().convert(fixtures::statementPDF(statement.layout), statement.fileName);
        expectReadsAsKnown(result, statement);
        EXPECT_FALSE(result.mapping.invertSign);
        EXPECT_EQ(result.info.periodEnd, (LocalDate{2025, 3, 31}));
        EXPECT_THAT(result.issues, Not(Contains(Field(&Issue::kind, IssueKind::unreadableAmount))));
        EXPECT_EQ(headersOf(result.table),
                  (std::vector<std::string>{"Date", "Description", "Paid out", "Paid in", "Balance"}));
    }
}

TEST(SummaryAboveTableTest, ReadsASavingsBankCSVBehindAPreambleOfKeysOverValues) {
    // The preamble's keys were taken as the header and its values as the first row: no
    // transaction came out.
    const ConversionResult result = Converter().convert(bytesOf(fixtures::savingsBankCSV()), "umsaetze.csv");
    std::vector<std::string> read;
    for (const Transaction& transaction : result.transactions)
        read.push_back(transaction.date.isoText() + " " + transaction.amount.toString());
    std::vector<std::string> expected;
    for (const fixtures::KnownLine& line : fixtures::savingsBankLines())
        expected.push_back(line.date.isoText() + " " + platform::Decimal::parse(line.amount)->toString());
    EXPECT_EQ(read, expected) << ::testing::PrintToString(result.issues);
    EXPECT_EQ(result.table.columns.front().header, "Buchungstag");
}
}  // namespace
}  // namespace mirovan
