/*
 * Checks that the list model tells its views as little as each change needs. Every test calls
 * setRows with an index of lines, the positions to show and the marks, then compares the recorded
 * signals with the expected ones. Changed marks repaint lines, a few missing or returning lines
 * become row removals or insertions, many runs or a new order become one layout change, and
 * different lines cause a reset. Persistent indexes show whether a held line is still found
 * afterwards.
 */
#include "app/model/TxListModel.h"

#include <numeric>
#include <string>
#include <vector>

#include <QPersistentModelIndex>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/support/Decimals.h"

namespace mirovan {
namespace {
using ::testing::ElementsAre;

std::shared_ptr<const TxRowsIndex> lines(std::int64_t count, std::string description = "Line") {
    auto result = std::make_shared<ConversionResult>();
    for (std::int64_t id = 0; id < count; ++id)
        result->transactions.push_back(
            Transaction{.id = id, .description = description + " " + std::to_string(id), .amount = dec("1")});
    return std::make_shared<const TxRowsIndex>(result);
}

// Positions 0 to count - 1, that is, all lines in statement order.
std::vector<std::uint32_t> range(std::uint32_t count) {
    std::vector<std::uint32_t> positions(count);
    std::iota(positions.begin(), positions.end(), 0U);
    return positions;
}

/// The list model with a record of what it told its views.
class TxListModelTest : public testing::Test {
protected:
    // Connects before any rows are set, so the first reset is recorded too.
    void SetUp() override {
        const auto rows = [this](std::string_view what) {
            return [this, what](const QModelIndex&, int first, int last) {
                told.push_back(std::string(what) + " " + std::to_string(first) + "-" + std::to_string(last));
            };
        };
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, rows("removed"));
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, rows("inserted"));
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { told.push_back("reset"); });
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, [this] { told.push_back("layout"); });
        QObject::connect(
            &model, &QAbstractItemModel::dataChanged, [this](const QModelIndex& from, const QModelIndex& to) {
                told.push_back("data " + std::to_string(from.row()) + "-" + std::to_string(to.row()));
            });
    }

    TxListModel model;
    // Signals in the order they arrived; tests clear it to leave out those of their own
    // preparation.
    std::vector<std::string> told;
};

TEST_F(TxListModelTest, MarksRedrawOnlyTheLinesTheyMove) {
    const auto shown = lines(6);
    EXPECT_EQ(model.setRows(shown, range(6), {}), TxListModel::Change::reset);
    // Same index, positions and marks as before, so no signal is sent.
    EXPECT_EQ(model.setRows(shown, range(6), {}), TxListModel::Change::nothing);
    model.setRows(shown, range(6), {.selected = 4});
    model.setRows(shown, range(6), {.flash = 2, .selected = 1});
    EXPECT_THAT(told, ElementsAre("reset", "data 4-4", "data 2-2", "data 4-4", "data 1-1"));
    EXPECT_TRUE(model.state(1).selected);
    EXPECT_TRUE(model.state(2).flashing);
    told.clear();
    model.setRows(shown, range(6), {.edited = {3}, .flash = 2, .selected = 1});
    EXPECT_THAT(told, ElementsAre("data 0-5"));
    EXPECT_TRUE(model.state(3).edited);
}

TEST_F(TxListModelTest, LinesTheSearchTakesOutOrPutsBackAreSignalledAsRuns) {
    const auto shown = lines(8);
    model.setRows(shown, range(8), {});
    // A persistent index follows its line when rows above it come or go.
    const QPersistentModelIndex kept = model.index(5);
    told.clear();
    model.setRows(shown, {0, 3, 5, 6}, {});
    // From the end, so each run's rows are still right when it is taken out.
    EXPECT_THAT(told, ElementsAre("removed 7-7", "removed 4-4", "removed 1-2"));
    EXPECT_EQ(model.transactionIDs(), (std::vector<std::int64_t>{0, 3, 5, 6}));
    EXPECT_EQ(kept.row(), 2);
    told.clear();
    model.setRows(shown, {0, 1, 3, 4, 5, 6, 7}, {});
    EXPECT_THAT(told, ElementsAre("inserted 1-1", "inserted 3-3", "inserted 6-6"));
    EXPECT_EQ(model.transactionIDs(), (std::vector<std::int64_t>{0, 1, 3, 4, 5, 6, 7}));
    EXPECT_EQ(kept.row(), 4);
}

TEST_F(TxListModelTest, ManyRunsOrANewOrderAreOneLayoutChangeThatKeepsHeldLines) {
    const auto shown = lines(200);
    model.setRows(shown, range(200), {});
    const QPersistentModelIndex even = model.index(100);
    const QPersistentModelIndex odd = model.index(101);
    told.clear();
    std::vector<std::uint32_t> evens;
    for (std::uint32_t position = 0; position < 200; position += 2) evens.push_back(position);
    // Each odd line taken out is a run of its own, and a single layout change replaces all those
    // removals.
    EXPECT_EQ(model.setRows(shown, evens, {}), TxListModel::Change::rows);  // a hundred runs
    EXPECT_THAT(told, ElementsAre("layout"));
    EXPECT_EQ(even.row(), 50);
    EXPECT_FALSE(odd.isValid());
    told.clear();
    std::vector<std::uint32_t> reversed(evens.rbegin(), evens.rend());
    model.setRows(shown, reversed, {});
    EXPECT_THAT(told, ElementsAre("layout"));
    EXPECT_EQ(even.row(), 49);
    EXPECT_EQ(model.transaction(0).id, 198);
}

TEST_F(TxListModelTest, AnotherResultResetsOnlyWhenItsLinesDiffer) {
    model.setRows(lines(3), range(3), {});
    told.clear();
    // The index is a new object but its lines are equal, so the rows stay and are only repainted.
    EXPECT_EQ(model.setRows(lines(3), range(3), {}), TxListModel::Change::marks);
    EXPECT_THAT(told, ElementsAre("data 0-2"));
    told.clear();
    EXPECT_EQ(model.setRows(lines(3, "Other"), range(3), {}), TxListModel::Change::reset);
    EXPECT_THAT(told, ElementsAre("reset"));
    EXPECT_EQ(model.data(model.index(2), Qt::DisplayRole).toString(), "Other 2");
}
}  // namespace
}  // namespace mirovan
