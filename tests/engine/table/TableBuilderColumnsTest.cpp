#include "engine/table/TableBuilder.h"

#include <cstdlib>
#include <limits>
#include <string>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/table/TableBuilderDetail.h"
#include "tests/engine/table/PositionedWords.h"
#include "tests/support/RecordPrinters.h"

namespace mirovan {
namespace {
namespace detail = TableBuilder::detail;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::Row;

detail::Phrase phrase(double minX, double maxX, std::string text = "x") {
    return detail::Phrase{.text = std::move(text), .minX = minX, .maxX = maxX};
}

std::vector<std::pair<double, double>> edges(const std::vector<ColumnSpan>& spans) {
    std::vector<std::pair<double, double>> result;
    for (const ColumnSpan& span : spans) result.emplace_back(span.minX, span.maxX);
    return result;
}

using Edges = std::vector<std::pair<double, double>>;

TEST(TableBuilderColumnsTest, FindsTheBandsThePhrasesOccupy) {
    const std::vector phrases = {phrase(40, 90), phrase(300, 360)};
    EXPECT_EQ(edges(detail::columnSpans(phrases, 1, 3.5)), (Edges{{39, 91}, {299, 361}}));
    EXPECT_THAT(detail::columnSpans({}, 0, 2.5), IsEmpty());
    // One band: a single span.
    EXPECT_EQ(edges(detail::columnSpans(std::vector{phrase(40, 90), phrase(80, 120)}, 2, 2.5)),
              (Edges{{39, 121}}));
}

TEST(TableBuilderColumnsTest, SplitsBandsAtGapOrMoreEmptyBins) {
    // Bins 0 … 10 and 14 … 20: three empty bins between them.
    const std::vector phrases = {phrase(40, 50), phrase(54, 60)};
    const std::tuple<double, Edges> cases[] = {
        {2.5, {{39, 51}, {53, 61}}},
        {3.0, {{39, 51}, {53, 61}}},
        {3.5, {{39, 61}}},
    };
    for (const auto& [gap, expected] : cases) {
        SCOPED_TRACE(gap);
        EXPECT_EQ(edges(detail::columnSpans(phrases, 1, gap)), expected);
    }
}

TEST(TableBuilderColumnsTest, CountsABinOnlyWhenMoreThanOneLineInFiftyTouchesIt) {
    std::vector<detail::Phrase> phrases(3, phrase(40, 90));
    phrases.push_back(phrase(300, 360));
    phrases.push_back(phrase(300, 360));
    // 120 lines: a bin needs 3 phrases.
    EXPECT_EQ(edges(detail::columnSpans(phrases, 120, 3.5)), (Edges{{39, 91}}));
    // 49 lines: one phrase is enough.
    EXPECT_EQ(edges(detail::columnSpans(std::vector{phrase(40, 90), phrase(300, 360)}, 49, 3.5)),
              (Edges{{39, 91}, {299, 361}}));
}

TEST(TableBuilderColumnsTest, HoldsAGapThatFewLinesCrossWhenAskedTo) {
    // Issue 59: on a scan a speck or two run-together words cross a gap on a few lines.
    using detail::BridgedGaps;
    const auto lines = [](std::size_t count, detail::PhraseEdges edges) {
        return std::vector<detail::PhraseEdges>(count, edges);
    };
    const auto joined = [](std::vector<std::vector<detail::PhraseEdges>> parts) {
        std::vector<detail::PhraseEdges> all;
        for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
        return all;
    };
    const struct {
        const char* name;
        std::vector<detail::PhraseEdges> phrases;
        Edges joinBands;
        Edges holdWhenFew;
    } cases[] = {
        // 100 lines: more than 2 join the bands; a gap holds while at most 5 cross it.
        {"4 of 100 lines cross the gap",
         joined({lines(96, {40, 90}), lines(96, {120, 250}), lines(4, {40, 250})}),
         {{39, 251}},
         {{39, 91}, {119, 251}}},
        {"6 of 100 lines start their description at the date: one column",
         joined({lines(94, {40, 90}), lines(94, {120, 250}), lines(6, {40, 250})}),
         {{39, 251}},
         {{39, 251}}},
        {"a column on 4 of 100 lines, apart from the dates",
         joined({lines(100, {40, 90}), lines(4, {120, 160})}),
         {{39, 91}, {119, 161}},
         {{39, 91}, {119, 161}}},
        {"4 of 100 lines running on past the dates",
         joined({lines(96, {40, 90}), lines(4, {40, 160})}),
         {{39, 161}},
         {{39, 161}}},
    };
    for (const auto& [name, phrases, joinBands, holdWhenFew] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(edges(detail::columnSpansOfEdges(phrases, 100, 3.5, BridgedGaps::joinBands)), joinBands);
        EXPECT_EQ(edges(detail::columnSpansOfEdges(phrases, 100, 3.5, BridgedGaps::holdWhenFew)),
                  holdWhenFew);
    }
}

TEST(TableBuilderColumnsTest, IgnoresPhrasesWithCoordinatesThatAreNotFiniteOrFarOff) {
    // Regression: the bins were sized from the coordinates, so one absurd word asked for
    // an absurd array.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    const std::vector phrases = {phrase(40, 90),
                                 phrase(nan, 95),
                                 phrase(300, infinity),
                                 phrase(300, 360),
                                 phrase(1e300, 1e300 + 10),
                                 phrase(-infinity, 0)};
    EXPECT_EQ(edges(detail::columnSpans(phrases, 1, 3.5)), (Edges{{39, 91}, {299, 361}}));
    EXPECT_THAT(detail::columnSpans(std::vector{phrase(nan, nan)}, 1, 3.5), IsEmpty());
}

const std::vector<ColumnSpan> threeSpans = {
    {.minX = 38, .maxX = 78.5, .header = ""},
    {.minX = 79.5, .maxX = 320, .header = ""},
    {.minX = 400, .maxX = 500, .header = ""},
};

TEST(TableBuilderColumnsTest, PlacesAPositionInItsSpanOrTheNearest) {
    EXPECT_EQ(detail::columnIndex(threeSpans, 50), 0U);
    EXPECT_EQ(detail::columnIndex(threeSpans, 79), 0U);   // 0.5 from both: the first
    EXPECT_EQ(detail::columnIndex(threeSpans, 340), 1U);  // 20 from 320, 60 from 400
    EXPECT_EQ(detail::columnIndex(threeSpans, 362), 2U);  // 42 from 320, 38 from 400
}

detail::Line lineOf(const Row& row) {
    std::vector<TextItem> words;
    for (const auto& [text, x] : row) words.push_back(testing::word(text, x));
    return detail::makeLine(0, std::move(words));
}

TEST(TableBuilderColumnsTest, CutsAStraddlingPhraseByWordsAndPlacesMoneyByItsRightEnd) {
    // "12 Coffee Shop" starts in the date column and ends in the description column.
    EXPECT_THAT(detail::rowCells(lineOf({{"12", 70}, {"Coffee", 85}, {"Shop", 124}}), threeSpans),
                ElementsAre("12", "Coffee Shop", ""));
    // An amount reaching into the description column goes whole to the column of its right end.
    EXPECT_THAT(detail::rowCells(lineOf({{"01/02", 40}, {"Tea", 100}, {"1,234.56", 316}}), threeSpans),
                ElementsAre("01/02", "Tea", "1,234.56"));
    // Two phrases in one column share its cell.
    EXPECT_THAT(detail::rowCells(lineOf({{"Tea", 100}, {"Oslo", 200}}), threeSpans),
                ElementsAre("", "Tea Oslo", ""));
}

TEST(TableBuilderColumnsTest, TakesTheSameCellsAsItCopies) {
    // Phrases alone in their cells, a straddling phrase, an amount reaching into another column
    // and a cell shared by two phrases (one of them empty): taken or copied, the same cells.
    const Row rows[] = {
        {{"01/02", 40}, {"Tea", 100}, {"1,234.56", 316}},
        {{"12", 70}, {"Coffee", 85}, {"Shop", 124}, {"4.50", 476}},
        {{"Tea", 100}, {"Oslo", 200}, {"", 260}},
        {{"", 100}, {"Oslo", 200}},
    };
    for (const Row& row : rows) {
        const detail::Line line = lineOf(row);
        SCOPED_TRACE(line.text);
        detail::Line taken = line;
        EXPECT_EQ(detail::takeRowCells(taken, threeSpans), detail::rowCells(line, threeSpans));
        // Only the phrases' texts are handed over; the rest of the line stays as it was.
        EXPECT_EQ(taken.text, line.text);
        EXPECT_EQ(taken.words, line.words);
    }
}

TEST(TableBuilderColumnsTest, TellsBodyLinesFromHeadersAndMarginText) {
    const std::set<std::size_t> noDaily;
    const auto dated = lineOf({{"01/02", 40}, {"Tea", 100}, {"4.50", 476}});
    const auto description = lineOf({{"Oslo", 100}});
    const auto marginText = lineOf({{"Oslo", 40}});
    const auto headerLine = lineOf({{"Description", 100}, {"Amount", 464}});
    EXPECT_TRUE(detail::isBodyLine(dated, 0, noDaily, 68));
    EXPECT_FALSE(detail::isBodyLine(dated, 0, {0}, 68));
    EXPECT_TRUE(detail::isBodyLine(description, 0, noDaily, 68));
    EXPECT_FALSE(detail::isBodyLine(description, 0, noDaily, 99));  // within 0.15 × h of it
    EXPECT_FALSE(detail::isBodyLine(marginText, 0, noDaily, 68));
    EXPECT_FALSE(detail::isBodyLine(headerLine, 0, noDaily, 68));
}

/// A page of rows 14 points apart from y 100, a row per entry.
StatementTable tableOf(const std::vector<Row>& rows) {
    return TableBuilder::build(std::vector{testing::page(rows)});
}

Row moneyAt(Row row, const std::string& amount, double rightEdge) {
    row.emplace_back(amount, rightEdge - testing::characterWidth * static_cast<double>(amount.size()));
    return row;
}

TEST(TableBuilderColumnsTest, SplitsADateColumnThatRanIntoTheDescription) {
    // Descriptions start 2 points after "05.01." (40 … 76): date and description share a band.
    std::vector<Row> rows;
    for (const std::string description : {"Coffee", "Bakery", "Grocer", "Cinema"}) {
        rows.push_back(moneyAt({{"05.01.", 40}, {description, 78}}, "4.50", 300));
    }
    const StatementTable table = tableOf(rows);
    EXPECT_EQ(edges(table.columns), (Edges{{39, 76.5}, {77.5, 115}, {275, 301}}));
    EXPECT_THAT(table.rows[1].cells, ElementsAre("05.01.", "Bakery", "4.50"));
}

TEST(TableBuilderColumnsTest, KeepsTheDatesOfAScanApartWhereAFewRowsRunIntoTheirDescription) {
    // Issue 59: two rows of sixty whose description follows the date at a space's width made
    // one "Date Description" column of a whole scanned document; text pages keep that rule.
    const auto pages = [](bool scanned) {
        std::vector<ExtractedPage> built;
        for (std::int64_t index = 0; index < 3; ++index) {
            std::vector<Row> rows = {{{"Date", 40}, {"Description", 130}, {"Amount", 340}, {"Balance", 430}}};
            for (int row = 0; row < 20; ++row) {
                const bool runsOn = index == 1 && (row == 4 || row == 12);
                rows.push_back(
                    moneyAt(moneyAt({{"12.03.2024", 40}, {runsOn ? "Refund" : "Coffee", runsOn ? 101 : 130}},
                                    "-4.50",
                                    376),
                            "1,000.00",
                            478));
            }
            built.push_back(testing::page(rows, index, scanned));
        }
        return built;
    };
    const auto headers = [](const StatementTable& table) {
        std::vector<std::string> names;
        for (const ColumnSpan& column : table.columns) names.push_back(column.header);
        return names;
    };
    const StatementTable scan = TableBuilder::build(pages(/*scanned=*/true));
    EXPECT_THAT(headers(scan), ElementsAre("Date", "Description", "Amount", "Balance"));
    ASSERT_EQ(scan.rows.size(), 60U);
    EXPECT_THAT(scan.rows[24].cells, ElementsAre("12.03.2024", "Refund", "-4.50", "1,000.00"));
    EXPECT_THAT(scan.rows[25].cells, ElementsAre("12.03.2024", "Coffee", "-4.50", "1,000.00"));

    const StatementTable text = TableBuilder::build(pages(/*scanned=*/false));
    EXPECT_THAT(headers(text), ElementsAre("Date Description", "Amount", "Balance"));
}

TEST(TableBuilderColumnsTest, GivesNoTableForASingleBand) {
    // Each row is one phrase "01/02 4.50": every phrase overlaps the others.
    const StatementTable table = tableOf({{{"01/02", 40}, {"4.50", 71}}, {{"01/03", 40}, {"5.50", 71}}});
    EXPECT_THAT(table.columns, IsEmpty());
    EXPECT_THAT(table.rows, IsEmpty());
    ASSERT_EQ(table.otherLines.size(), 2U);
    EXPECT_EQ(table.otherLines[1],
              (TableRow{.page = 0, .y = 114, .cells = {}, .text = "01/03 5.50", .confidence = 1}));
}

TEST(TableBuilderColumnsTest, NamesColumnsAfterStackedHeaderWords) {
    std::vector<Row> rows = {
        {{"Money", 276}},
        {{"Date", 40}, {"Description", 100}, {"in", 288}, {"Balance", 500}},
    };
    for (int index = 0; index < 4; ++index)
        rows.push_back(moneyAt({{"01/02", 40}, {"Tea", 100}}, "4.50", 300));
    const StatementTable table = tableOf(rows);
    // Balance stands far right of every band: it adds a column of its own, empty in the rows.
    ASSERT_EQ(table.columns.size(), 4U);
    EXPECT_EQ(table.columns[0].header, "Date");
    EXPECT_EQ(table.columns[1].header, "Description");
    EXPECT_EQ(table.columns[2].header, "Money in");
    EXPECT_EQ(table.columns[3].header, "Balance");
    EXPECT_EQ(table.columns[3].minX, 500);
    EXPECT_THAT(table.rows[0].cells, ElementsAre("01/02", "Tea", "4.50", ""));
    EXPECT_EQ(table.rows.size(), 4U);
    EXPECT_THAT(table.otherLines,
                ElementsAre(::testing::Field(&TableRow::text, "Money"),
                            ::testing::Field(&TableRow::text, "Date Description in Balance")));
}

TEST(TableBuilderColumnsTest, TracesThePhrasesAtTheRequestedPosition) {
    const std::vector<Row> rows = {moneyAt({{"01/02", 40}, {"Tea", 100}}, "4.50", 300),
                                   moneyAt({{"01/03", 40}, {"Cake", 100}}, "12.00", 300)};
    ::setenv("MIROVAN_DEBUG_X", "290.5", 1);
    ::testing::internal::CaptureStderr();
    (void)tableOf(rows);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "p0 x276-300 '4.50' in: 01/02 Tea 4.50\np0 x270-300 '12.00' in: 01/03 Cake 12.00\n");
    for (const char* value : {"abc", "", "290.5x"}) {
        ::setenv("MIROVAN_DEBUG_X", value, 1);
        ::testing::internal::CaptureStderr();
        (void)tableOf(rows);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << value;
    }
    ::unsetenv("MIROVAN_DEBUG_X");
}
}  // namespace
}  // namespace mirovan
