/*
 * Runs the table builder from end to end: a statement layout is drawn as a PDF, the extractor
 * reads it back, and the resulting table is compared with the cells that went into the layout.
 * Since the layout is also the expected result, most tests change a layout first and then call
 * tableOf; two of them change the drawn pages instead, to add what a layout does not describe.
 * Together they hold the builder to a split of the lines: transactions and their wrapped text go
 * to rows, and titles, totals, footers and foreign tables go to otherLines.
 */
#include "engine/table/TableBuilder.h"

#include <algorithm>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/fixtures/StatementPDF.h"
#include "tests/support/RecordPrinters.h"

// Statements drawn as real PDFs, read back with the extractor and turned into tables.
namespace mirovan {
namespace {
using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

std::vector<std::string> texts(const std::vector<TableRow>& rows) {
    std::vector<std::string> result;
    for (const TableRow& row : rows) result.push_back(row.text);
    return result;
}

std::vector<std::string> headers(const StatementTable& table) {
    std::vector<std::string> result;
    for (const ColumnSpan& column : table.columns) result.push_back(column.header);
    return result;
}

// Goes through a real PDF on purpose, so a failure can come from the drawing, the extractor or the
// builder.
StatementTable tableOf(const fixtures::StatementLayout& layout) {
    return TableBuilder::build(fixtures::extractedPages(fixtures::statementPDF(layout)));
}

TEST(TableBuilderTest, ReadsAThreePageStatementWithMoneyInAndOutColumns) {
    const fixtures::StatementLayout layout = fixtures::sampleStatement(120);
    const StatementTable table = tableOf(layout);

    EXPECT_THAT(headers(table), ElementsAre("Date", "Description", "Money out", "Money in", "Balance"));
    ASSERT_EQ(table.rows.size(), 120U);
    for (std::size_t index = 0; index < table.rows.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(table.rows[index].cells, layout.rows[index].cells);
        // Forty rows fit on a page and the division drops the remainder: rows 0 to 39 give page 0,
        // row 40 gives page 1 and row 119 gives page 2.
        EXPECT_EQ(table.rows[index].page, static_cast<std::int64_t>(index / 40));
    }
    // The header of the first page is an other line; the repeated ones appear nowhere.
    const std::vector<std::string> others = texts(table.otherLines);
    EXPECT_EQ(std::count(others.begin(), others.end(), "Date Description Money out Money in Balance"), 1);
    for (const TableRow& row : table.rows) EXPECT_EQ(row.text.find("Description"), std::string::npos);
    EXPECT_THAT(others,
                ElementsAre("Northbank Current Account",
                            "Account number 12345678",
                            "Opening balance 1,000.00",
                            "Date Description Money out Money in Balance",
                            "Page 1 of 3",
                            "Page 2 of 3",
                            layout.closing[0],
                            "Page 3 of 3"));
    // Other lines are split into the table's columns too, so each has five cells like a row, even
    // a title with a single text.
    for (const TableRow& line : table.otherLines) EXPECT_EQ(line.cells.size(), 5U);
}

TEST(TableBuilderTest, KeepsWrappedDescriptionsInTheRowAfterTheirAnchor) {
    fixtures::StatementLayout layout = fixtures::sampleStatement(12);
    // Six rows a page make rows 5 and 11 the last of their pages. Their wrapped lines then stand
    // directly above the page footer, where text ending in a short date is most easily mistaken
    // for one.
    layout.rowsPerPage = 6;
    layout.rows[2].wrapped = {"Ref 889201 Oslo"};
    // Regression: a wrapped line ending in a short date was taken for a page footer and
    // cut the table after the last row of the page.
    layout.rows[5].wrapped = {"Invoice 4411 due 12/03"};
    layout.rows[11].wrapped = {"Standing order 31/12"};
    const StatementTable table = tableOf(layout);

    // Twelve transactions and three wrapped lines. Each wrapped line moves the later rows down by
    // one: row 5 lands at 6 with its wrapped text at 7, row 6 lands at 8, and row 11 lands at 13
    // with its text at 14.
    ASSERT_EQ(table.rows.size(), 15U);
    EXPECT_EQ(table.rows[2].cells, layout.rows[2].cells);
    EXPECT_THAT(table.rows[3].cells, ElementsAre("", "Ref 889201 Oslo", "", "", ""));
    EXPECT_THAT(table.rows[7].cells, ElementsAre("", "Invoice 4411 due 12/03", "", "", ""));
    EXPECT_EQ(table.rows[8].cells, layout.rows[6].cells);
    EXPECT_THAT(table.rows[14].cells, ElementsAre("", "Standing order 31/12", "", "", ""));
    const std::vector<std::string> others = texts(table.otherLines);
    EXPECT_THAT(others, ::testing::Not(::testing::Contains(::testing::HasSubstr("12/03"))));
}

// With no header printed, the columns can be found only from where the words of the rows stand.
// The table still has three columns, their headers empty, and the first transaction must not be
// lost as a header.
TEST(TableBuilderTest, FindsTheColumnsOfAHeaderlessStatement) {
    fixtures::StatementLayout layout;
    layout.printHeader = false;
    layout.columns = {{"", 40, false}, {"", 100, false}, {"", 400, true}};
    for (std::size_t index = 0; index < 30; ++index) {
        layout.rows.push_back({.cells = {fixtures::sampleDate(index),
                                         fixtures::sampleDescription(index),
                                         fixtures::amountText(1250 + 7 * index)},
                               .wrapped = {}});
    }
    const StatementTable table = tableOf(layout);

    EXPECT_THAT(headers(table), ElementsAre("", "", ""));
    ASSERT_EQ(table.rows.size(), 30U);
    for (std::size_t index = 0; index < table.rows.size(); ++index) {
        EXPECT_EQ(table.rows[index].cells, layout.rows[index].cells);
    }
    EXPECT_THAT(texts(table.otherLines), ElementsAre("Page 1 of 1"));
}

TEST(TableBuilderTest, TakesTheLastRowsWhenEveryFigureOfThemIsSignedWithADash) {
    // A recogniser reads a printed minus as whichever dash it resembles; where the last rows of a
    // table print nothing but negative figures, they are rows all the same.
    for (const std::string_view dash : {"-", "\u2212", "\u2013", "\u2014"}) {
        SCOPED_TRACE(dash);
        fixtures::StatementLayout layout;
        layout.columns = {
            {"Date", 40, false}, {"Description", 100, false}, {"Amount", 420, true}, {"Balance", 520, true}};
        // amountText gets a positive number of cents, so the dash under test is the only sign in
        // the text: -2500 with an en dash gives that dash followed by 25.00.
        const auto signed_ = [&](long cents) {
            return cents < 0 ? std::string(dash) + fixtures::amountText(-cents) : fixtures::amountText(cents);
        };
        long balance = 5000;
        for (std::size_t index = 0; index < 10; ++index) {
            // Credits on rows 1, 4 and 7; the balance falls below zero before the last two debits.
            const long amount = (index % 3 == 1 ? 1 : -2) * (1250 + 7 * static_cast<long>(index));
            balance += amount;
            layout.rows.push_back({.cells = {fixtures::sampleDate(index),
                                             fixtures::sampleDescription(index),
                                             signed_(amount),
                                             signed_(balance)},
                                   .wrapped = {}});
        }
        const StatementTable table = tableOf(layout);

        ASSERT_EQ(table.rows.size(), 10U);
        for (std::size_t index = 0; index < table.rows.size(); ++index) {
            // The cells must hold the dash as it was printed; the builder does not turn it into a
            // plain minus.
            EXPECT_EQ(table.rows[index].cells, layout.rows[index].cells);
        }
    }
}

TEST(TableBuilderTest, LeavesATotalsLineAndThePageFooterOutOfTheRows) {
    fixtures::StatementLayout layout = fixtures::sampleStatement(10);
    // The closing text has to go before the pages are drawn: the lookup below takes the last word
    // but one as part of the last row, with only the page footer after it.
    layout.closing = {};
    auto pages = fixtures::statementPages(layout);
    // A totals line one step below the last row, its sums under the money columns.
    const fixtures::Word last = pages[0].words[pages[0].words.size() - 2];
    const double baseline = last.baseline + 12;
    pages[0].words.push_back({.x = 100, .baseline = baseline, .text = "Totals", .points = 8});
    // The numbers 380 and 460 are right edges. Taking the text width at the same 8 points off each
    // of them gives the x at which the sum has to start to end there.
    for (const auto& [text, right] : {std::pair{std::string("4,321.00"), 380.0}, {"1,234.00", 460.0}}) {
        pages[0].words.push_back(
            {.x = right - fixtures::textWidth(text, 8), .baseline = baseline, .text = text, .points = 8});
    }
    const StatementTable table = TableBuilder::build(fixtures::extractedPages(fixtures::pdf(pages)));

    EXPECT_EQ(table.rows.size(), 10U);
    EXPECT_THAT(texts(table.otherLines), ::testing::Contains("Totals 4,321.00 1,234.00"));
    EXPECT_THAT(texts(table.otherLines), ::testing::Contains("Page 1 of 1"));
}

TEST(TableBuilderTest, KeepsTheLinesOfAPageWithAnotherTableAsOtherLines) {
    std::vector<fixtures::Page> pages = fixtures::statementPages(fixtures::sampleStatement(20));
    fixtures::StatementLayout fees;
    // The fee page has dates, texts and amounts in rows like the statement, so only its header
    // tells that it is another table; "Date" is the one heading both may share.
    fees.columns = {{"Date", 40, false}, {"Details", 100, false}, {"Reference", 300, false}};
    for (std::size_t index = 0; index < 6; ++index) {
        fees.rows.push_back({.cells = {fixtures::sampleDate(index),
                                       "Fee notice " + std::to_string(index),
                                       fixtures::amountText(500)},
                             .wrapped = {}});
    }
    // The fee page is appended behind the statement in the same PDF, so both are extracted
    // together and the builder has to choose between them.
    for (fixtures::Page& page : fixtures::statementPages(fees)) pages.push_back(std::move(page));
    const StatementTable table = TableBuilder::build(fixtures::extractedPages(fixtures::pdf(pages)));

    EXPECT_EQ(table.rows.size(), 20U);
    // Regression: the dropped page's lines were lost, and with them its facts.
    const std::vector<std::string> others = texts(table.otherLines);
    EXPECT_THAT(others, ::testing::Contains("Date Details Reference"));
    EXPECT_THAT(others, ::testing::Contains(fixtures::sampleDate(3) + " Fee notice 3 5.00"));
    EXPECT_THAT(others, ::testing::Contains("Page 1 of 1"));
}

TEST(TableBuilderTest, GivesEveryLineAsAnOtherLineWithoutATable) {
    fixtures::StatementLayout layout;
    layout.title = {"Dear customer,", "your new card is on its way.", "Kind regards"};
    const StatementTable table = tableOf(layout);
    EXPECT_THAT(table.columns, IsEmpty());
    EXPECT_THAT(table.rows, IsEmpty());
    EXPECT_THAT(texts(table.otherLines),
                ElementsAre("Dear customer,", "your new card is on its way.", "Kind regards", "Page 1 of 1"));
    // No pages at all is valid input and gives an empty result. The vector type is spelled out
    // because build also takes a whole document.
    EXPECT_THAT(TableBuilder::build(std::vector<ExtractedPage>{}).otherLines, IsEmpty());
}

TEST(TableBuilderTest, BuildsADelimitedDocumentFromItsRows) {
    const ExtractedDocument document{.kind = DocumentKind::csv,
                                     .fileName = "a.csv",
                                     .pages = {},
                                     .csvRows = {{"Date", "Amount"}, {"01.02.2024", "4.50"}}};
    // Compares the two ways in with each other: a document of kind csv has no pages and must give
    // what fromCSV gives for its rows. The cells themselves are not checked here.
    EXPECT_EQ(TableBuilder::build(document), TableBuilder::fromCSV(document.csvRows));
}
}  // namespace
}  // namespace mirovan
