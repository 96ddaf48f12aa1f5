#include <optional>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/table/TableBuilderDetail.h"
#include "tests/engine/table/PositionedWords.h"

namespace mirovan {
namespace {
namespace detail = TableBuilder::detail;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::Row;

/// A transaction row: date at x 40, description at x 100, an amount ending at `amountEnd`.
Row transaction(std::string amount = "10.00", double amountEnd = 500, std::string date = "01/02",
                double dateX = 40) {
    const double amountX = amountEnd - testing::characterWidth * static_cast<double>(amount.size());
    return {{std::move(date), dateX}, {"Coffee", 100}, {std::move(amount), amountX}};
}

std::vector<detail::Line> linesOf(const std::vector<Row>& rows) {
    return detail::pageLines(testing::page(rows));
}

std::vector<std::size_t> anchorsOf(const std::vector<Row>& rows) {
    const auto lines = linesOf(rows);
    return detail::rowAnchors(lines, detail::dailySections(lines));
}

TEST(TableBuilderAnchorsTest, FindsDailyBalanceSections) {
    const auto lines = linesOf({
        {{"Deposits", 40}},
        {{"01/02", 40}, {"Salary", 100}, {"900.00", 470}},
        {{"Daily", 40}, {"Balance", 76}, {"Summary", 124}},
        {{"01/02", 40}, {"1,000.00", 452}},
        {{"Balance", 40}, {"as", 88}, {"of", 106}, {"01/03", 124}},
        {{"01/03", 40}, {"950.00", 464}},
        {{"Checks", 40}, {"Paid", 82}},
        {{"01/04", 40}, {"Check", 100}, {"50.00", 470}},
    });
    ASSERT_EQ(lines.size(), 8U);
    EXPECT_THAT(detail::dailySections(lines), ElementsAre(2, 3, 4, 5));
}

TEST(TableBuilderAnchorsTest, OpensARowAtADatedLineWithMoneyOnItOrBelow) {
    // A dated line without money, a description line, then a money line: one anchor.
    EXPECT_THAT(anchorsOf({{{"01/02", 40}, {"Coffee", 100}}, {{"Shop", 100}}, {{"4.50", 476}}}),
                ElementsAre(0));
    // A dated line without money followed directly by another dated line.
    EXPECT_THAT(anchorsOf({{{"01/02", 40}, {"Coffee", 100}}, transaction()}), ElementsAre(1));
    // Money three lines below is too far.
    EXPECT_THAT(
        anchorsOf({{{"01/02", 40}, {"Coffee", 100}}, {{"Shop", 100}}, {{"Oslo", 100}}, {{"4.50", 476}}}),
        IsEmpty());
    // A dated line inside a daily-balance section opens no row.
    EXPECT_THAT(anchorsOf({{{"Daily", 40}, {"balances", 76}}, transaction(), transaction()}), IsEmpty());
}

TEST(TableBuilderAnchorsTest, GivesTheNoTableResultWithoutDatedLines) {
    const std::vector<ExtractedPage> pages{
        testing::page({{{"Statement", 40}}, {{"Coffee", 40}, {"4.50", 476}}}, 0),
        testing::page({{{"Thank", 40}, {"you", 82}}}, 2),
    };
    const auto analysis = detail::analyseLines(pages);
    EXPECT_FALSE(analysis.hasTable);
    const StatementTable table = detail::noTableResult(analysis.lines);
    EXPECT_THAT(table.columns, IsEmpty());
    EXPECT_THAT(table.rows, IsEmpty());
    ASSERT_EQ(table.otherLines.size(), 3U);
    EXPECT_EQ(table.otherLines[1].text, "Coffee 4.50");
    EXPECT_EQ(table.otherLines[1].page, 0);
    EXPECT_DOUBLE_EQ(table.otherLines[1].y, 114);
    EXPECT_THAT(table.otherLines[1].cells, IsEmpty());
    EXPECT_DOUBLE_EQ(table.otherLines[1].confidence, 1.0);
    EXPECT_EQ(table.otherLines[2].page, 2);

    // Dated lines without money anywhere near give no table either.
    EXPECT_FALSE(
        detail::analyseLines(std::vector{testing::page({{{"01/02", 40}, {"Coffee", 100}}})}).hasTable);
    EXPECT_FALSE(detail::analyseLines({}).hasTable);
}

TEST(TableBuilderAnchorsTest, KeepsTheAnchorsOfTheDensestDateColumn) {
    const std::vector<ExtractedPage> pages{
        testing::page({transaction(), transaction(), transaction()}, 0),
        testing::page({transaction("10.00", 500, "01/03", 300), transaction("10.00", 500, "01/03", 300)}, 1),
    };
    const auto analysis = detail::analyseLines(pages);
    ASSERT_TRUE(analysis.hasTable);
    EXPECT_DOUBLE_EQ(analysis.dateColumn, 40);
    EXPECT_THAT(analysis.anchors, ElementsAre(ElementsAre(0, 1, 2), IsEmpty()));
    EXPECT_DOUBLE_EQ(analysis.descriptionBoundary, 40 + 30 - 2);  // the date's right edge - 2
}

TEST(TableBuilderAnchorsTest, SetsASummaryAboveTheTableAsideButNoRowOfIt) {
    // Line 0 heads line 1; the table's header is line 2, over rows 3 to 5.
    const Row header = {{"Date", 40}, {"Details", 100}, {"Amount", 464}};
    const struct {
        const char* name;
        Row headings;
        Row first;
        std::vector<std::size_t> anchors;
    } cases[] = {
        // Headings over one row of values: the statement's information.
        {"a summary strip",
         {{"Statement date", 40}, {"Money in", 200}, {"Closing balance", 330}},
         {{"28/02/2024", 40}, {"1,234.56", 200}, {"2,345.67", 330}},
         {3, 4, 5}},
        // A row whose amount stands in the table's amount column is one of its rows.
        {"a section of one row",
         {{"Date", 40}, {"Reference", 100}, {"Amount", 464}},
         transaction(),
         {1, 3, 4, 5}},
        // A header printed again starts a section of the same table, whatever its rows hold.
        {"a section under the same header",
         header,
         {{"01/02", 40}, {"4711", 100}, {"10.00", 470}},
         {1, 3, 4, 5}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        const auto analysis = detail::analyseLines(std::vector<ExtractedPage>{
            testing::page({each.headings, each.first, header, transaction(), transaction(), transaction()})});
        ASSERT_TRUE(analysis.hasTable);
        EXPECT_EQ(analysis.anchors.at(0), each.anchors);
    }
}

TEST(TableBuilderAnchorsTest, TakesTheDensestWindowAndClusterMedians) {
    EXPECT_EQ(detail::densestMedian({300, 40, 41, 305, 52, 310}, 12), 41);  // first of two windows of 3
    EXPECT_EQ(detail::densestMedian({300, 40, 41, 305, 53, 309, 312}, 12), 309);
    EXPECT_EQ(detail::densestMedian({}, 12), std::nullopt);

    const std::vector<double> values{10, 11, 50, 51, 52};
    EXPECT_EQ(detail::clusterMedian(values, 6), 51);
    const std::vector<double> tied{10, 11, 50, 51};
    EXPECT_EQ(detail::clusterMedian(tied, 6), 11);
    EXPECT_EQ(detail::clusterMedian({}, 6), std::nullopt);
}

TEST(TableBuilderAnchorsTest, StartsDescriptionsAfterShortReferencesOnly) {
    // A short reference before the date: the boundary follows the date.
    auto analysis = detail::analyseLines(std::vector{testing::page({
        {{"A12", 10}, {"01/02", 40}, {"Coffee", 100}, {"10.00", 470}},
        {{"A13", 10}, {"01/02", 40}, {"Coffee", 100}, {"10.00", 470}},
    })});
    ASSERT_TRUE(analysis.hasTable);
    EXPECT_DOUBLE_EQ(analysis.descriptionBoundary, 68);

    // A word without digits before the date: the boundary is the line's start.
    analysis = detail::analyseLines(std::vector{testing::page({
        {{"Card", 10}, {"01/02", 40}, {"Coffee", 100}, {"10.00", 470}},
        {{"Card", 10}, {"01/02", 40}, {"Coffee", 100}, {"10.00", 470}},
    })});
    ASSERT_TRUE(analysis.hasTable);
    EXPECT_DOUBLE_EQ(analysis.descriptionBoundary, 8);
}

TEST(TableBuilderAnchorsTest, GroupsMoneyEdgesWithinFourPoints) {
    auto analysis = detail::analyseLines(std::vector{testing::page({
        transaction("10.00", 500),
        transaction("10.00", 502),
        transaction("10.00", 505),
        transaction("10.00", 510),
    })});
    ASSERT_TRUE(analysis.hasTable);
    EXPECT_THAT(analysis.moneyEdges, ElementsAre(502, 510));

    // With 30 anchors a group needs three members.
    std::vector<Row> rows(28, transaction("10.00", 500));
    rows.push_back(transaction("10.00", 400));
    rows.push_back(transaction("10.00", 400));
    analysis = detail::analyseLines(std::vector{testing::page(rows)});
    ASSERT_TRUE(analysis.hasTable);
    EXPECT_THAT(analysis.moneyEdges, ElementsAre(500));
}

TEST(TableBuilderAnchorsTest, LooksAheadOnlyForMoneyInTheMoneyColumns) {
    const auto analysis = detail::analyseLines(std::vector{testing::page({
        transaction(),
        {{"01/02", 40}, {"Coffee", 100}},
        {{"Ref", 100}, {"12.00", 200}},  // money, but far from the money column
        transaction(),
    })});
    ASSERT_TRUE(analysis.hasTable);
    EXPECT_THAT(analysis.anchors, ElementsAre(ElementsAre(0, 3)));
    EXPECT_TRUE(analysis.lines[0][0].tableMoney);
    EXPECT_TRUE(analysis.lines[0][2].hasMoney);
    EXPECT_FALSE(analysis.lines[0][2].tableMoney);
}

TEST(TableBuilderAnchorsTest, KeepsFirstPassAnchorsWithoutMoneyEdges) {
    // Money only below the dated lines, never on them: no edge, so the look-ahead still counts.
    const auto analysis = detail::analyseLines(std::vector{testing::page({
        {{"01/02", 40}, {"Coffee", 100}},
        {{"12.00", 200}},
        {{"01/03", 40}, {"Tea", 100}},
        {{"3.00", 476}},
    })});
    ASSERT_TRUE(analysis.hasTable);
    EXPECT_THAT(analysis.moneyEdges, IsEmpty());
    EXPECT_THAT(analysis.anchors, ElementsAre(ElementsAre(0, 2)));
    EXPECT_TRUE(analysis.lines[0][1].tableMoney);
}

TEST(TableBuilderAnchorsTest, SetsTheContinuationFlagAtFifteenPercent) {
    for (const std::size_t continuations : {3U, 4U}) {
        SCOPED_TRACE(continuations);
        std::vector<Row> rows;
        for (std::size_t index = 0; index < 20; ++index) {
            rows.push_back(transaction());
            if (index < continuations) rows.push_back({{"5.00", 476}});
        }
        const auto analysis = detail::analyseLines(std::vector{testing::page(rows)});
        ASSERT_TRUE(analysis.hasTable);
        EXPECT_EQ(analysis.continuation, continuations == 4);  // 300 < 345; 400 ≥ 360
    }
}

TEST(TableBuilderAnchorsTest, TellsAmountContinuationLines) {
    const auto line = [](const Row& row) { return linesOf({row}).front(); };
    EXPECT_TRUE(detail::isAmountContinuation(line({{"5.00", 476}}), 68));
    EXPECT_TRUE(detail::isAmountContinuation(line({{"5.00", 68}}), 68));
    EXPECT_FALSE(detail::isAmountContinuation(line({{"5.00", 67}}), 68));   // left of the boundary
    EXPECT_FALSE(detail::isAmountContinuation(line({{"Shop", 100}}), 68));  // no money
    EXPECT_FALSE(detail::isAmountContinuation(line(transaction()), 0));     // dated
    EXPECT_FALSE(detail::isAmountContinuation(line({{"Total", 100}, {"5.00", 476}}), 68));
    EXPECT_FALSE(detail::isAmountContinuation(line({{"Seite", 100}, {"2", 140}, {"5.00", 476}}), 68));
    EXPECT_FALSE(detail::isAmountContinuation(line({{"Fortsättning", 100}, {"5.00", 476}}), 68));

    detail::Line empty{.tableMoney = true};
    EXPECT_TRUE(detail::isAmountContinuation(empty, 0));
    EXPECT_FALSE(detail::isAmountContinuation(empty, 1));
}

TEST(TableBuilderAnchorsTest, AlignsTheDateColumnOfScannedPages) {
    const std::vector<ExtractedPage> pages{
        testing::page({transaction(), transaction(), transaction()}, 0, /*scanned=*/true),
        testing::page({transaction("10.00", 520, "01/03", 60), transaction("10.00", 520, "01/03", 60)},
                      1,
                      /*scanned=*/true),
        testing::page({transaction("10.00", 500, "01/04", 60), transaction("10.00", 500, "01/04", 60)}, 2),
    };
    const auto analysis = detail::analyseLines(pages);
    ASSERT_TRUE(analysis.hasTable);
    // The scanned page moves 20 points left and keeps its anchors; the text page does not move.
    const auto& moved = analysis.lines[1][0];
    EXPECT_DOUBLE_EQ(moved.phrases[0].minX, 40);
    EXPECT_DOUBLE_EQ(moved.wordsOf(moved.phrases[0])[0].rect.minX(), 40);
    EXPECT_DOUBLE_EQ(moved.phrases[2].maxX, 500);
    EXPECT_DOUBLE_EQ(analysis.lines[2][0].phrases[0].minX, 60);
    EXPECT_THAT(analysis.anchors, ElementsAre(ElementsAre(0, 1, 2), ElementsAre(0, 1), IsEmpty()));

    // A shift of 80 points or more is no misalignment.
    const Row shifted{{"01/03", 120}, {"Coffee", 200}, {"10.00", 550}};
    const std::vector<ExtractedPage> far{pages[0], testing::page({shifted, shifted}, 1, /*scanned=*/true)};
    EXPECT_DOUBLE_EQ(detail::analyseLines(far).lines[1][0].phrases[0].minX, 120);
}
}  // namespace
}  // namespace mirovan
