/*
 * Checks how the lines of a page are narrowed to the span that holds a table, and how those spans
 * are settled across several pages. Rows are given as words at fixed left edges and tops, and
 * pageAt turns them into a page. regionOf then runs the detail functions in the order they depend
 * on one another: lines, daily sections, row anchors, region. The numbers expected are line
 * indexes within a page; headerRange is half open, while a region's end is the index of its last
 * line.
 */
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/table/TableBuilderDetail.h"
#include "tests/engine/table/PositionedWords.h"

namespace mirovan {
namespace {
namespace detail = TableBuilder::detail;
using ::testing::ElementsAre;
using testing::Row;

/// A page whose rows stand at the given top edges.
ExtractedPage pageAt(const std::vector<std::pair<double, Row>>& rows, std::int64_t index = 0) {
    // The page counts as not scanned, so its words are grouped by their centres and no tilt is
    // taken out: the tops given by a test are the tops the region code works with.
    ExtractedPage built{.index = index, .size = {.width = 612, .height = 792}, .items = {}, .scanned = false};
    for (const auto& [y, row] : rows) {
        for (const auto& [text, x] : row) {
            TextItem item = testing::word(text, x, y);
            item.page = index;
            built.items.push_back(std::move(item));
        }
    }
    return built;
}

// Test words are 6 wide per character, so "4.50" at 476 and "Amount" at 464 both end at 500.
// Moving either one breaks the shared right edge of the amount column.
const Row transaction = {{"01/02", 40}, {"Coffee", 100}, {"4.50", 476}};
const Row header = {{"Date", 40}, {"Description", 100}, {"Amount", 464}};

/// The region of a single page, with the anchors and sections the builder would find.
std::optional<detail::Region> regionOf(const std::vector<std::pair<double, Row>>& rows,
                                       bool continuation = false) {
    const auto lines = detail::pageLines(pageAt(rows));
    // The daily sections come first because both the anchors and the region are worked out with
    // them.
    const auto daily = detail::dailySections(lines);
    const auto anchors = detail::rowAnchors(lines, daily);
    return detail::pageRegion(lines, anchors, daily, /*descriptionBoundary=*/68, continuation);
}

// Two numbers around a slash can be a page count or a short date. 12/03 and 31/12 can be a day and
// a month, so those lines stay in the table; a wrong footer verdict would end the region there.
TEST(TableBuilderRegionsTest, TellsPageFootersFromShortDates) {
    const std::pair<std::string_view, bool> cases[] = {
        {"Page 2 of 3", true},
        {"2 of 3", true},
        {"Side 1 av 4", true},
        {"Seite 3", true},
        {"Continued on next page", true},
        {"Ref 123/45", true},  // 123/45 is no date
        {"Invoice due 12/03", false},
        {"Standing order 31/12", false},
        {"Coffee Shop", false},
    };
    for (const auto& [text, footer] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(detail::isPageFooter(text), footer);
    }
}

TEST(TableBuilderRegionsTest, FindsAHeaderOnlyWithinReachOfTheFirstRow) {
    // Header bottom at 110; a row at 239 lies 129 below it, one at 241 lies 131 below.
    const auto near = regionOf({{100, header}, {239, transaction}, {253, transaction}});
    ASSERT_TRUE(near.has_value());
    EXPECT_EQ(near->headerRange, (detail::LineRange{.lower = 0, .upper = 1}));
    EXPECT_EQ(near->start, 0U);

    const auto far = regionOf({{100, header}, {241, transaction}, {255, transaction}});
    ASSERT_TRUE(far.has_value());
    EXPECT_FALSE(far->headerRange.has_value());
    EXPECT_EQ(far->start, 1U);
    EXPECT_EQ(far->end, 2U);
}

TEST(TableBuilderRegionsTest, GrowsTheHeaderOverShortHeaderLinesAbove) {
    const Row booking = {{"Booking", 40}};
    // With gaps of only 3 between them, these four words read as one phrase, too long for a header
    // line.
    const Row longPhrase = {{"Booking", 40}, {"of", 85}, {"the", 100}, {"day", 121}};
    const Row section = {{"Deposits", 40}, {"and", 91}, {"additions", 112}};
    // The upper line's bottom lies 1 point above the header's top.
    EXPECT_EQ(regionOf({{89, booking}, {100, header}, {114, transaction}})->headerRange,
              (detail::LineRange{.lower = 0, .upper = 2}));
    EXPECT_EQ(regionOf({{89, longPhrase}, {100, header}, {114, transaction}})->headerRange,
              (detail::LineRange{.lower = 1, .upper = 2}));
    // Three words are fewer than in the long phrase, yet a section heading such as this one is
    // still kept out of the header.
    EXPECT_EQ(regionOf({{89, section}, {100, header}, {114, transaction}})->headerRange,
              (detail::LineRange{.lower = 1, .upper = 2}));
}

TEST(TableBuilderRegionsTest, TakesABroughtForwardBalanceAndTwoSectionHeadingsAbove) {
    const Row broughtForward = {{"Balance", 100}, {"brought", 148}, {"forward", 196}, {"1,234.56", 452}};
    const Row withoutAmount = {{"Balance", 100}, {"brought", 148}, {"forward", 196}};
    EXPECT_EQ(regionOf({{100, broughtForward}, {114, transaction}})->start, 0U);
    EXPECT_EQ(regionOf({{100, withoutAmount}, {114, transaction}})->start, 1U);

    const Row messages = {{"Important", 40}, {"messages", 100}};
    const Row incoming = {{"Incoming", 40}, {"payments", 94}};
    const Row deposits = {{"Deposits", 40}, {"and", 91}, {"additions", 112}};
    const auto region = regionOf({{100, messages}, {114, incoming}, {128, deposits}, {142, transaction}});
    EXPECT_EQ(region->start, 1U);
    EXPECT_FALSE(region->headerRange.has_value());
}

// The expected end is the last line that still belongs to the table. Rows stand 14 apart, so two
// pitches are 28: with the last row at 128, a line at 157 lies 29 below and is out. "Oslo" at 40
// lies left of the boundary at 68 that regionOf passes, so it is no description.
TEST(TableBuilderRegionsTest, ExtendsBelowTheLastRowOverItsOwnLines) {
    const Row description = {{"Oslo", 100}};
    const Row footer = {{"Page", 100}, {"2", 127}, {"of", 136}, {"3", 151}};
    // A description line joins; a page footer ends the region.
    EXPECT_EQ(regionOf({{100, transaction}, {114, transaction}, {128, description}, {142, footer}})->end, 2U);
    EXPECT_EQ(regionOf({{100, transaction}, {114, transaction}, {128, footer}, {142, description}})->end, 1U);
    // More than two pitches below ends the region.
    EXPECT_EQ(regionOf({{100, transaction}, {114, transaction}, {128, transaction}, {157, description}})->end,
              2U);
    // A line starting left of the description boundary ends it.
    EXPECT_EQ(regionOf({{100, transaction}, {114, transaction}, {128, {{"Oslo", 40}}}})->end, 1U);

    // A last row without money takes the first amount below it, but not a second one.
    const Row dateOnly = {{"01/03", 40}, {"Tea", 100}};
    const Row shop = {{"Shop", 100}, {"3.20", 476}};
    const Row amount = {{"7.00", 476}};
    EXPECT_EQ(regionOf({{100, transaction}, {114, dateOnly}, {128, shop}, {142, amount}})->end, 2U);
    // A dated line below the last row ends the region.
    const Row datedText = {{"01/04", 40}, {"Note", 100}};
    EXPECT_EQ(regionOf({{100, transaction}, {114, transaction}, {128, datedText}})->end, 1U);
}

// Four transactions at 114, 128, 142 and 156, below a header at 100. An empty row gives a page
// without a header, its transactions at the same heights.
std::vector<std::pair<double, Row>> tablePage(const Row& pageHeader) {
    std::vector<std::pair<double, Row>> rows;
    if (!pageHeader.empty()) rows.push_back({100, pageHeader});
    for (int index = 0; index < 4; ++index) rows.push_back({114.0 + 14 * index, transaction});
    return rows;
}

TEST(TableBuilderRegionsTest, DropsPagesThatStartAnotherTable) {
    const Row same = {{"Date", 40}, {"Description", 100}, {"Amount", 400}, {"Balance", 464}};
    const Row other = {{"Date", 40}, {"Details", 100}, {"Reference", 300}};
    std::vector<ExtractedPage> pages;
    // Page 2 opens with a header of another table. Page 3 has no header of its own and goes with
    // the page before it, and page 4 is taken back because its header matches again.
    for (const Row& pageHeader : {same, same, other, Row{}, same}) {
        pages.push_back(pageAt(tablePage(pageHeader), static_cast<std::int64_t>(pages.size())));
    }
    const detail::Regions regions = detail::tableRegions(detail::analyseLines(pages));
    EXPECT_THAT(regions.dropped, ElementsAre(2, 3));
    // Dropped pages keep an empty entry, so an index into pages is still a page index.
    ASSERT_EQ(regions.pages.size(), 5U);
    EXPECT_TRUE(regions.pages[0] && regions.pages[1] && regions.pages[4]);
    EXPECT_FALSE(regions.pages[2] || regions.pages[3]);
}

TEST(TableBuilderRegionsTest, KeepsAPageWhoseHeaderWasSeenInsideTheTable) {
    const Row posted = {{"Posted", 40}, {"Transaction", 100}, {"Value", 200}};
    auto first = tablePage(header);
    // Position 3 is the row at 142. The new line takes that height, and the loop below moves the
    // two rows after it down to 156 and 170 so that no two lines coincide.
    first.insert(first.begin() + 3, {142, posted});  // between the rows
    for (std::size_t index = 4; index < first.size(); ++index) first[index].first += 14;
    const std::vector<ExtractedPage> pages = {pageAt(first, 0), pageAt(tablePage(posted), 1)};
    const detail::Regions regions = detail::tableRegions(detail::analyseLines(pages));
    EXPECT_TRUE(regions.dropped.empty());
    // The second page's header shares no word with the first page's header. It is accepted because
    // the same words stood between the rows of page 0.
    EXPECT_TRUE(regions.pages[1].has_value());
}

TEST(TableBuilderRegionsTest, ReadsHeaderWordsAndShortPhrases) {
    const auto lines = detail::pageLines(pageAt({{100, {{"Booking", 40}, {"Date", 85}}}, {114, header}}));
    // Words come in reading order, in lower case, with "date" kept twice since both lines have it.
    EXPECT_THAT(detail::headerWords({.lower = 0, .upper = 2}, lines),
                ElementsAre("booking", "date", "date", "description", "amount"));
    EXPECT_THAT(detail::headerLikeWordSets(0, 1, lines),
                ElementsAre(std::set<std::string>{"date", "description", "amount"}));
    EXPECT_TRUE(detail::isShortPhraseLine(lines[1].phrases));
    EXPECT_FALSE(detail::isShortPhraseLine(std::vector{detail::Phrase{.text = "Amount of the withdrawal"}}));
}
}  // namespace
}  // namespace mirovan
