#include <algorithm>
#include <cmath>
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
using testing::word;

std::vector<std::vector<std::string>> groupTexts(const std::vector<std::vector<TextItem>>& groups) {
    std::vector<std::vector<std::string>> result;
    for (const auto& group : groups) {
        result.emplace_back();
        for (const auto& item : group) result.back().push_back(item.text);
    }
    return result;
}

/// How far apart the tops of a line's words lie.
double verticalSpread(const detail::Line& line) {
    double low = line.maxY;
    double high = line.minY;
    for (const auto& phrase : line.phrases) {
        for (const auto& item : line.wordsOf(phrase)) {
            low = std::min(low, item.rect.minY());
            high = std::max(high, item.rect.minY());
        }
    }
    return high - low;
}

/// Five rows of eight words, each word 0.01 × its x lower than a level row would put it.
ExtractedPage tiltedPage(double slope, bool scanned = true) {
    ExtractedPage page{.index = 0, .size = {.width = 612, .height = 792}, .items = {}, .scanned = scanned};
    for (int row = 0; row < 5; ++row) {
        for (int column = 0; column < 8; ++column) {
            const double x = 40 + column * 65.0;
            const double centreX = x + 15;
            TextItem item = word("w" + std::to_string(row) + std::to_string(column), x);
            item.rect.width = 30;
            item.rect.y = 100 + row * 14 + slope * centreX;
            page.items.push_back(item);
        }
    }
    return page;
}

TEST(TableBuilderPagesTest, DropsBlankAndFlatWords) {
    std::vector<TextItem> words{word("a", 0), word(" \t\u00A0", 10), word("b", 20, 100, 0), word("\n", 30)};
    const auto usable = detail::usableItems(words);
    ASSERT_EQ(usable.size(), 2U);
    EXPECT_EQ(usable[0].text, "a");
    EXPECT_EQ(usable[1].text, "\n");  // a line break is not among the trimmed white space
}

TEST(TableBuilderPagesTest, GroupsWordsWhoseCentresLieWithinTolerance) {
    // Height 10: centres 4.5 apart share a line (0.45 × 10), 4.6 apart do not.
    EXPECT_EQ(detail::groupLines({word("a", 0, 100), word("b", 20, 104.5)}).size(), 1U);
    EXPECT_EQ(detail::groupLines({word("a", 0, 100), word("b", 20, 104.6)}).size(), 2U);
}

TEST(TableBuilderPagesTest, OpensANewGroupForOverlappingWords) {
    // "abcdef" spans 0–36; "ghij" (24 wide) starting at 27 overlaps it by 9 > 0.35 × 24.
    EXPECT_EQ(detail::groupLines({word("abcdef", 0), word("ghij", 27)}).size(), 2U);
    EXPECT_EQ(detail::groupLines({word("abcdef", 0), word("ghij", 28)}).size(), 1U);
}

TEST(TableBuilderPagesTest, JoinsTheNearestGroupAndOnTiesTheFirst) {
    // Two groups open at y 100 and y 108 (their words overlap, so they cannot share one).
    auto groups = detail::groupLines({word("top", 0, 100), word("low", 0, 108), word("mid", 40, 105)});
    EXPECT_EQ(groupTexts(groups), (std::vector<std::vector<std::string>>{{"top"}, {"low", "mid"}}));

    groups = detail::groupLines({word("top", 0, 100), word("low", 0, 108), word("mid", 40, 104)});
    EXPECT_EQ(groupTexts(groups), (std::vector<std::vector<std::string>>{{"top", "mid"}, {"low"}}));
}

TEST(TableBuilderPagesTest, PutsARecognisedWordOnTheLineItsBoxOverlapsMost) {
    // Issue 69: "J" of "TO J BLOGGS", boxed by the recogniser low and short, lay too far from its
    // row's centre and became a line of its own, read on as "TO BLOGGS J". Rows 12 high at 100
    // and 115.
    const std::vector<TextItem> words{word("CARD", -30, 115, 12),
                                      word("TO", 0, 100, 12),
                                      word("J", 18, 108, 8),  // overlaps the first row by 4, the second by 1
                                      word("BLOGGS", 30, 100, 12),
                                      word("TALL", 80, 104, 28)};  // by 8 and by 12
    EXPECT_EQ(groupTexts(detail::groupRecognisedLines(words)),
              (std::vector<std::vector<std::string>>{{"CARD", "TALL"}, {"TO", "J", "BLOGGS"}}));
    // A PDF's words are grouped by their centres as before: "J" opens a line of its own.
    EXPECT_EQ(groupTexts(detail::groupLines(words)),
              (std::vector<std::vector<std::string>>{{"CARD", "TALL"}, {"TO", "BLOGGS"}, {"J"}}));

    ExtractedPage page{.index = 0, .size = {.width = 612, .height = 792}, .items = words, .scanned = true};
    const auto lines = detail::pageLines(page);
    ASSERT_EQ(lines.size(), 2U);
    EXPECT_EQ(lines[0].text, "TO J BLOGGS");
    page.scanned = false;
    EXPECT_EQ(detail::pageLines(page).size(), 3U);
}

TEST(TableBuilderPagesTest, KeepsRecognisedWordsThatOverlapSideBySideOrOnlyGrazeALineApart) {
    const std::vector<TextItem> sideBySide{word("abcdef", 0), word("ghij", 27), word("klm", 60)};
    EXPECT_EQ(groupTexts(detail::groupRecognisedLines(sideBySide)),
              (std::vector<std::vector<std::string>>{{"abcdef", "klm"}, {"ghij"}}));
    // A word boxed wide reaching 2.5 over a narrow one after it, less than 0.3 of the height 10.
    EXPECT_EQ(groupTexts(detail::groupRecognisedLines({word("Loyer", 0), word("1", 27.5), word("234", 40)})),
              (std::vector<std::vector<std::string>>{{"Loyer", "1", "234"}}));
    EXPECT_EQ(groupTexts(detail::groupRecognisedLines({word("Loyer", 0), word("1", 26.5), word("234", 40)})),
              (std::vector<std::vector<std::string>>{{"Loyer", "234"}, {"1"}}));
    // A date boxed 12 high reaching 5 into the next row, 10 high: 5 is half the smaller height.
    EXPECT_EQ(
        detail::groupRecognisedLines({word("09/01", 0, 100, 12), word("Uberweisung", 40, 107, 10)}).size(),
        1U);
    EXPECT_EQ(
        detail::groupRecognisedLines({word("09/01", 0, 100, 12), word("Uberweisung", 40, 107.5, 10)}).size(),
        2U);
}

TEST(TableBuilderPagesTest, LevelsATiltedScannedPage) {
    const ExtractedPage page = tiltedPage(0.01);
    EXPECT_NEAR(detail::skewSlope(page.items), 0.01, 0.002);

    const auto lines = detail::pageLines(page);
    ASSERT_EQ(lines.size(), 5U);
    for (std::size_t row = 0; row < lines.size(); ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(lines[row].phrases.size(), 8U);
        EXPECT_LT(verticalSpread(lines[row]), 0.5);
        EXPECT_EQ(lines[row].text.substr(0, 3), "w" + std::to_string(row) + "0");
    }
}

TEST(TableBuilderPagesTest, LeavesPagesAloneThatNeedNoLevelling) {
    // Not scanned: the tilt stays.
    EXPECT_NEAR(verticalSpread(detail::pageLines(tiltedPage(0.01, /*scanned=*/false)).front()), 4.55, 1e-9);

    // Eleven words give no slope.
    ExtractedPage few = tiltedPage(0.01);
    few.items.resize(11);
    EXPECT_EQ(detail::skewSlope(few.items), 0);

    // A level page and a barely tilted one keep their words.
    for (const double slope : {0.0, 0.001}) {
        SCOPED_TRACE(slope);
        const ExtractedPage level = tiltedPage(slope);
        const auto words = detail::deskew(level.items);
        for (std::size_t index = 0; index < words.size(); ++index) {
            EXPECT_EQ(words[index].rect.x, level.items[index].rect.x);
            EXPECT_EQ(words[index].rect.y, level.items[index].rect.y);
        }
    }
}

TEST(TableBuilderPagesTest, SortsLinesByVerticalCentre) {
    const ExtractedPage page = testing::page({{{"second", 40}}, {{"third", 40}}});
    ExtractedPage reversed = page;
    reversed.items = {page.items[1], page.items[0], word("first", 40, 50)};
    const auto lines = detail::pageLines(reversed);
    ASSERT_EQ(lines.size(), 3U);
    EXPECT_EQ(lines[0].text, "first");
    EXPECT_EQ(lines[1].text, "second");
    EXPECT_EQ(lines[2].text, "third");
}

TEST(TableBuilderPagesTest, TakesTheUpperMedian) {
    EXPECT_EQ(detail::upperMedian({3, 1, 2}), 2);
    EXPECT_EQ(detail::upperMedian({4, 1, 3, 2}), 3);
    EXPECT_EQ(detail::upperMedian({}), 0);
}
}  // namespace
}  // namespace mirovan
