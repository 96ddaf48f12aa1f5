/*
 * Checks how a stream of rows with heights is cut into pages. Most tests fill a fixture's pending
 * rows, call finish, and compare the collected pages by the anchor numbers of their rows, so a
 * row's tag serves as its identity. Tests with two or more rows choose heights around the
 * 656-point content area to force or avoid a break. Page indices reported to the anchor callback
 * count from zero, while finish returns the number of pages.
 */
#include "messages/render/PageStream.h"

#include <gtest/gtest.h>

namespace pelliton {
namespace {
// US Letter: content from 74 to 730, 656 points.
constexpr double contentHeight = 656;

// The default tag 0 still counts as an anchor, so a test that needs a row without one must reset
// anchorMessage.
Row row(double height, std::int64_t tag = 0) { return Row{.height = height, .anchorMessage = tag}; }
Row spacer(double height) { return Row{.height = height, .isSpacer = true}; }

// Declaration order matters: pages must exist before stream, whose initializer passes it to the
// collector.
struct Fixture {
    std::vector<Page> pages;
    std::vector<std::pair<std::int64_t, std::int64_t>> anchors;
    PageStream stream{PageGeometry{.size = size(ExhibitPageSize::usLetter)},
                      PageStream::pageCollector(pages)};

    // The callback captures this, so a fixture has to stay where it was constructed; a copy or
    // move would leave it pointing at the old object.
    Fixture() {
        stream.onAnchor = [this](std::int64_t message, std::int64_t page) {
            anchors.emplace_back(message, page);
        };
    }
    std::int64_t run(std::vector<Row> rows) {
        stream.pending = std::move(rows);
        return stream.finish();
    }
    /// The anchors of each page's rows, so a test sees which row landed where.
    std::vector<std::vector<std::int64_t>> layout() const {
        std::vector<std::vector<std::int64_t>> result;
        for (const Page& page : pages) {
            auto& tags = result.emplace_back();
            // Rows without an anchor, such as spacers, appear as -1.
            for (const PlacedRow& placed : page.rows) tags.push_back(placed.row.anchorMessage.value_or(-1));
        }
        return result;
    }
};

TEST(PageStreamTest, NoRowsGiveOnePageWithTheHeader) {
    Fixture fixture;
    // Switched off beforehand, so the header expected below must come from how finish handles
    // empty input, not from the flag's earlier value.
    fixture.stream.showsHeader = false;
    EXPECT_EQ(fixture.run({}), 1);
    ASSERT_EQ(fixture.pages.size(), 1u);
    EXPECT_TRUE(fixture.pages[0].rows.empty());
    EXPECT_TRUE(fixture.pages[0].showsHeader);
}

TEST(PageStreamTest, OversizedRowStandsAloneOnAFreshPage) {
    Fixture fixture;
    // The 900-point row exceeds even an empty page, yet it is placed whole. The 10-point row after
    // it needs a third page.
    EXPECT_EQ(fixture.run({row(100, 1), row(900, 2), row(10, 3)}), 3);
    EXPECT_EQ(fixture.layout(), (std::vector<std::vector<std::int64_t>>{{1}, {2}, {3}}));
    EXPECT_EQ(fixture.pages[1].rows[0].y, 74);
}

TEST(PageStreamTest, FitsWithinAHundredthOfAPoint) {
    // The two heights add up to 656.01, which still fits on one page, and 656.02, which breaks
    // onto a second.
    for (const auto& [overshoot, pages] : {std::pair{0.01, 1}, std::pair{0.02, 2}}) {
        Fixture fixture;
        EXPECT_EQ(fixture.run({row(100, 1), row(contentHeight - 100 + overshoot, 2)}), pages) << overshoot;
    }
}

TEST(PageStreamTest, DropsSpacersAtAPageTopOrWhenTheyDoNotFit) {
    Fixture fixture;
    // Row 2 would fit in the 56 points left after row 1, yet lands on the next page: the 100-point
    // spacer that does not fit ends the page as well as disappearing. The 5-point spacer has room
    // and stays.
    fixture.run({spacer(20), row(600, 1), spacer(100), row(10, 2), spacer(5), row(40, 3)});
    EXPECT_EQ(fixture.layout(), (std::vector<std::vector<std::int64_t>>{{1}, {2, -1, 3}}));
    EXPECT_EQ(fixture.pages[0].rows[0].y, 74);
}

TEST(PageStreamTest, KeepsAGroupTogether) {
    Fixture fixture;
    Row first = row(100, 2);
    first.keepWithNext = true;
    Row second = row(100, 3);
    second.keepWithNext = true;
    // The rows so far total 600 and would fit, so placing the group now would be premature. With
    // the last row it is 300 points, and 400 + 300 exceeds 656, which moves all three to the next
    // page.
    fixture.stream.pending = {row(400, 1), first, second};
    fixture.stream.flush(false);
    EXPECT_EQ(fixture.stream.pending.size(), 2u);  // waits for the row that ends the group
    fixture.stream.pending.push_back(row(100, 4));
    fixture.stream.finish();
    EXPECT_EQ(fixture.layout(), (std::vector<std::vector<std::int64_t>>{{1}, {2, 3, 4}}));
    EXPECT_EQ(fixture.anchors,
              (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 0}, {2, 1}, {3, 1}, {4, 1}}));
}

TEST(PageStreamTest, CapsAGroupAtTheContentHeight) {
    Fixture fixture;
    std::vector<Row> rows{row(10, 1)};
    // Rows 2 to 5 are tied to their successor and row 6 ends the group. At row 4 the remainder is
    // 900, capped to 656, so it needs an empty page; at row 5 it is 600, so rows 5 and 6 share
    // one.
    for (int index = 0; index < 4; ++index) {
        rows.push_back(row(300, 2 + index));
        rows.back().keepWithNext = true;
    }
    rows.push_back(row(300, 6));
    fixture.run(rows);
    // Each row is tested with the rest of its group, capped at a page: the group opens a new
    // page and runs on over the following boundaries.
    EXPECT_EQ(fixture.layout(), (std::vector<std::vector<std::int64_t>>{{1}, {2}, {3}, {4}, {5, 6}}));
}

TEST(PageStreamTest, ContinuesASplitBubbleOnTheNextPage) {
    Row continued = row(12, 99);
    continued.anchorMessage.reset();
    auto continuation = std::make_shared<ContinuationRow>(std::move(continued));
    const Bubble bubble{.id = 7, .continuation = continuation};
    Fixture fixture;
    Row opening = row(600, 1);
    opening.bubble = bubble;
    Row rest = row(100);
    rest.anchorMessage.reset();
    rest.bubble = bubble;
    // Carries the same continuation but another bubble id, so its page opens without a
    // continuation row: nothing of bubble 8 came before. At 700 points it also takes a page alone.
    Row other = row(700, 2);
    other.bubble = Bubble{.id = 8, .continuation = continuation};
    fixture.run({opening, rest, other});
    EXPECT_EQ(fixture.layout(), (std::vector<std::vector<std::int64_t>>{{1}, {-1, -1}, {2}}));
    EXPECT_EQ(fixture.pages[1].rows[0].row.height, 12);  // the continuation, above the split row
    EXPECT_EQ(fixture.pages[1].rows[1].y, 74 + 12);
    EXPECT_EQ(fixture.anchors, (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 0}, {2, 2}}));
}

TEST(PageStreamTest, MakesAContinuationRecipeOnlyWhenAPageNeedsItAndOnce) {
    int made = 0;
    const auto recipe = [&made] {
        ++made;
        return row(12, 99);
    };
    const auto bubbleRows = [](std::int64_t id, std::shared_ptr<const ContinuationRow> continuation) {
        Row opening = row(600, id);
        opening.bubble = Bubble{.id = id, .continuation = continuation};
        Row rest = row(100);
        rest.anchorMessage.reset();
        rest.bubble = opening.bubble;
        return std::vector<Row>{opening, rest};
    };
    {
        Fixture fixture;
        Row small = row(20, 1);
        small.bubble = Bubble{.id = 1, .continuation = std::make_shared<const ContinuationRow>(recipe)};
        fixture.run({small});
        EXPECT_EQ(made, 0);  // the bubble fits on its page
    }
    {
        // Two splits sharing one recipe: made once, placed twice.
        const auto shared = std::make_shared<const ContinuationRow>(recipe);
        // Bubble 2 cannot follow on page two, since 12 + 100 + 600 exceeds 656, so it opens a
        // third page and splits onto a fourth.
        std::vector<Row> rows = bubbleRows(1, shared);
        for (Row& next : bubbleRows(2, shared)) rows.push_back(std::move(next));
        Fixture fixture;
        fixture.run(rows);
        EXPECT_EQ(made, 1);
        EXPECT_EQ(fixture.layout(), (std::vector<std::vector<std::int64_t>>{{1}, {99, -1}, {2}, {99, -1}}));
    }
}

TEST(PageStreamTest, PutsARowsOwnContinuationAboveItAtAPageTop) {
    auto continuation = std::make_shared<ContinuationRow>(row(15, 50));
    Row second = row(100, 2);
    second.continuation = continuation;
    Fixture fixture;
    fixture.run({row(600, 1), second});
    EXPECT_EQ(fixture.layout(), (std::vector<std::vector<std::int64_t>>{{1}, {50, 2}}));
    // The continuation's own tag 50 shows in the layout but is not reported as an anchor.
    EXPECT_EQ(fixture.anchors, (std::vector<std::pair<std::int64_t, std::int64_t>>{{1, 0}, {2, 1}}));
}

TEST(PageStreamTest, PassesOnTheFailureOfThePageHandler) {
    PageStream stream(PageGeometry{.size = size(ExhibitPageSize::a4)},
                      [](Page, std::int64_t) { throw std::runtime_error("cancelled"); });
    // One short row does not fill a page, so the handler first runs inside finish, and its
    // exception must come out there.
    stream.pending = {row(100)};
    EXPECT_THROW(stream.finish(), std::runtime_error);
}
}  // namespace
}  // namespace pelliton
