/*
 * Checks the free functions behind the transactions section: its texts, which content it shows,
 * when a page column appears, how the date heading sorts, and how the keyboard moves the
 * selection. Most take plain values and return an answer. The selection functions instead change a
 * SectionSelection in place, so those tests compare the state before and after a call.
 */
#include "app/model/TransactionsLogic.h"

#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace mirovan {
namespace {
TEST(TransactionsLogicTest, HeaderTextsCountEveryTransactionAndEachEdit) {
    EXPECT_EQ(transactionsTitle(0), "Transactions (0)");
    EXPECT_EQ(transactionsTitle(12345), "Transactions (12345)");  // no grouping
    // The count appears only when some rows are hidden: 4 of 4 gives no text, while 0 of 4 still
    // gives one.
    EXPECT_EQ(shownCountText(0, 0), std::nullopt);
    EXPECT_EQ(shownCountText(4, 4), std::nullopt);
    EXPECT_EQ(shownCountText(0, 4), "0 shown");
    EXPECT_EQ(shownCountText(1, 4), "1 shown");
    EXPECT_EQ(undoEditsTitle(0), std::nullopt);
    EXPECT_EQ(undoEditsTitle(1), "Undo 1 edit");
    EXPECT_EQ(undoEditsTitle(3), "Undo 3 edits");
    // The query appears as typed, trailing space included. The characters U+2068 and U+2069
    // isolate its writing direction, so right-to-left text cannot reorder the sentence around it.
    EXPECT_EQ(noMatchText("zzz "), "No transactions match \u201c\u2068zzz \u2069\u201d.");
}

TEST(TransactionsLogicTest, ContentFollowsTransactionsThenRows) {
    // With no transactions at all the answer is noTransactions, not noMatch, although no rows are
    // shown in either case.
    EXPECT_EQ(sectionContent(0, 0), SectionContent::noTransactions);
    EXPECT_EQ(sectionContent(3, 0), SectionContent::noMatch);
    EXPECT_EQ(sectionContent(3, 1), SectionContent::rows);
}

TEST(TransactionsLogicTest, PageColumnOnlyForSeveralPagesThatAreNotText) {
    // The pages are default-made, as only their number and the document kind matter here.
    const auto result = [](DocumentKind kind, std::size_t pages) {
        ConversionResult value;
        value.document.kind = kind;
        value.document.pages.resize(pages);
        return value;
    };
    EXPECT_FALSE(showsPageColumn(result(DocumentKind::pdf, 1)));
    EXPECT_FALSE(showsPageColumn(result(DocumentKind::image, 1)));
    // Three pages are not enough for a CSV, because the kind rules the column out.
    EXPECT_FALSE(showsPageColumn(result(DocumentKind::csv, 3)));
    EXPECT_TRUE(showsPageColumn(result(DocumentKind::scannedPDF, 3)));
    EXPECT_TRUE(showsPageColumn(result(DocumentKind::pdf, 2)));
}

TEST(TransactionsLogicTest, DateHeadingCyclesOldestNewestOldest) {
    TxSort sort = TxSort::statement;
    EXPECT_EQ(dateHeaderChevron(sort), std::nullopt);
    // Statement order is only a starting point: toggling goes to ascending, then descending, then
    // ascending again, and does not return to it.
    sort = toggleDateSort(sort);
    EXPECT_EQ(sort, TxSort::dateAscending);
    EXPECT_EQ(dateHeaderChevron(sort), "chevron.up");
    sort = toggleDateSort(sort);
    EXPECT_EQ(sort, TxSort::dateDescending);
    EXPECT_EQ(dateHeaderChevron(sort), "chevron.down");
    EXPECT_EQ(toggleDateSort(sort), TxSort::dateAscending);
    EXPECT_EQ(sortMenuLabel(TxSort::statement), "Statement order");
    EXPECT_EQ(sortMenuLabel(TxSort::dateAscending), "Date, oldest first");
    EXPECT_EQ(sortMenuLabel(TxSort::dateDescending), "Date, newest first");
}

TEST(TransactionsLogicTest, ArrowsMoveTheSelectionWithinTheShownRows) {
    // The ids are deliberately not in numeric order, so a step must follow the position in the
    // list: down from 7 is 3, not 9.
    const std::vector<std::int64_t> rows{7, 3, 9};
    // selected before, step, selected after
    const std::tuple<std::optional<std::int64_t>, int, std::optional<std::int64_t>> cases[] = {
        {std::nullopt, +1, 7},  // Down without a selection: the first row
        {std::nullopt, -1, 9},  // Up without a selection: the last row
        {7, +1, 3},
        {3, -1, 7},
        {9, +1, 9},  // at the ends nothing changes
        {7, -1, 7},
        {42, +1, 7},  // a selection the search hides counts as none
        {42, -1, 9},
    };
    for (const auto& [before, delta, after] : cases) {
        // The -1 stands for no selection in the failure message only.
        SCOPED_TRACE(testing::Message() << before.value_or(-1) << " by " << delta);
        SectionSelection state{.selectedTx = before};
        moveSelection(state, rows, delta);
        EXPECT_EQ(state.selectedTx, after);
        EXPECT_EQ(state.editing, std::nullopt);
    }
}

TEST(TransactionsLogicTest, ArrowsChangeNothingWhileEditingOrWithoutRows) {
    SectionSelection editing{.editing = 3, .selectedTx = 3};
    // Without the edit in progress, a step down from 3 would select 9.
    moveSelection(editing, std::vector<std::int64_t>{7, 3, 9}, +1);
    EXPECT_EQ(editing, (SectionSelection{.editing = 3, .selectedTx = 3}));
    SectionSelection empty;
    moveSelection(empty, {}, +1);
    EXPECT_EQ(empty, SectionSelection{});
}

TEST(TransactionsLogicTest, ReturnEditsTheSelectionOnlyWhenNothingIsEdited) {
    SectionSelection none;
    EXPECT_FALSE(beginEditingSelection(none));
    EXPECT_EQ(none, SectionSelection{});
    SectionSelection selected{.selectedTx = 4};
    EXPECT_TRUE(beginEditingSelection(selected));
    EXPECT_EQ(selected.editing, 4);
    SectionSelection busy{.editing = 2, .selectedTx = 4};
    // An edit of 2 is under way, so the call reports false and does not switch to the selected 4.
    EXPECT_FALSE(beginEditingSelection(busy));
    EXPECT_EQ(busy.editing, 2);
}
}  // namespace
}  // namespace mirovan
