/*
 * Checks what happens to a converted file when its columns or its single lines are changed. A
 * column fix sets a pending mapping and queues a re-parse; the base result and the version change
 * only when the test has run the queue. A line edit takes effect at once in the shown result,
 * while the base keeps the engine's values. Fixes may also be saved in the layout memory under the
 * fingerprint of the header, and the tests check when that happens and what is said if it fails.
 */
#include "app/model/AppModel.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/app/model/ModelHarness.h"

// Column fixes, re-parses and line edits.
namespace mirovan::testing_model {
namespace {
using ::testing::IsEmpty;

// Tests start from one file at version 1 with an empty job queue. Column 2 of its mapping holds
// the amount, which is why most fixes below are made there.
class EditsTest : public ModelTest {
protected:
    /// One converted file; its id.
    QUuid converted() {
        addAndCollect({write("a.csv")});
        runAll();
        return at(0).id;
    }
    [[nodiscard]] const StatementFile& file() const { return at(0); }
    [[nodiscard]] std::size_t reparsesWaiting() const {
        std::size_t count = 0;
        for (std::size_t index = 0; index < executor->size(); ++index) {
            // Jobs of other pools are not counted. A cancelled re-parse still counts as long as it
            // stands in the queue.
            if (executor->pool(index) == JobExecutor::Pool::reparses) ++count;
        }
        return count;
    }
};

TEST_F(EditsTest, TheRoleAColumnHasAlreadyStartsNothing) {
    const QUuid id = converted();
    // Column 2 is the amount already, so there is nothing to re-parse.
    model->setColumnRole(id, 2, ColumnRole::amount);
    model->setColumnRole(id, 7, ColumnRole::balance);  // outside the mapping
    model->setColumnRole(id, -1, ColumnRole::balance);
    EXPECT_TRUE(executor->empty());
    EXPECT_FALSE(file().pendingMapping);
    EXPECT_EQ(file().version, 1);
}

TEST_F(EditsTest, TwoQuickFixesApplyOnlyTheSecondWhichHoldsBoth) {
    const QUuid id = converted();
    model->setColumnRole(id, 2, ColumnRole::debit);
    // The second fix starts from the pending mapping and not from the base. Starting from the base
    // would lose the debit role set just before.
    model->setDateOrder(id, DateOrder::mdy);
    // The first job is cancelled but not taken out of the queue, so both are still there.
    ASSERT_EQ(reparsesWaiting(), 2u);
    EXPECT_EQ(file().pendingMapping->roles[2], ColumnRole::debit);
    EXPECT_EQ(file().pendingMapping->dateOrder, DateOrder::mdy);
    runAll();
    EXPECT_EQ(engine->applied.size(), 1u);  // the first job saw its cancellation
    // Two fixes but one applied result, so the version goes from 1 to 2 and not to 3.
    EXPECT_EQ(file().version, 2);
    EXPECT_FALSE(file().pendingMapping);
    EXPECT_EQ(file().base->mapping.roles[2], ColumnRole::debit);
    EXPECT_EQ(file().base->mapping.dateOrder, DateOrder::mdy);
    // Without line edits the shown result equals the base.
    EXPECT_EQ(file().base, file().result);
    EXPECT_FALSE(model->hasReparseTask(id));
}

TEST_F(EditsTest, AStaleReparseIsDropped) {
    const QUuid id = converted();
    model->setColumnRole(id, 2, ColumnRole::debit);
    // Runs the job without settling, so its finished result meets a model that has already moved
    // on to the next fix.
    executor->run(0);  // runs to its end before the next fix
    model->setColumnRole(id, 2, ColumnRole::credit);
    runAll();
    // Version 3 would mean that the outdated debit result had been taken over first.
    EXPECT_EQ(file().version, 2);
    EXPECT_EQ(file().base->mapping.roles[2], ColumnRole::credit);
}

TEST_F(EditsTest, ARoleFixOnALayoutWithHeaderWordsIsRemembered) {
    const QUuid id = converted();
    model->setColumnRole(id, 2, ColumnRole::debit);
    runAll();
    // The key is made of the header words of the layout, joined by bars.
    const auto saved = memory->mapping("date|description|amount");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->roles[2], ColumnRole::debit);
    EXPECT_TRUE(file().base->usedSavedLayout);
    EXPECT_TRUE(file().result->usedSavedLayout);
    EXPECT_TRUE(fs::exists(memory->fileURL()));
    EXPECT_FALSE(model->notice());
}

// Issue 81: the Columns bar says changes are remembered, yet next month's file was read in the old
// date order again.
TEST_F(EditsTest, ADateOrderOrSeparatorFixIsRememberedAndASignFlipAloneIsNot) {
    const QUuid id = converted();
    model->setDateOrder(id, DateOrder::ymd);
    runAll();
    ASSERT_TRUE(memory->mapping("date|description|amount"));
    EXPECT_EQ(memory->mapping("date|description|amount")->dateOrder, DateOrder::ymd);
    EXPECT_TRUE(file().result->usedSavedLayout);

    model->setDecimalSeparator(id, ",");
    runAll();
    EXPECT_EQ(memory->mapping("date|description|amount")->numberStyle, NumberStyle::comma);

    // Emptied first, because the two fixes above have already saved this layout. An entry found
    // afterwards could only come from the sign flip.
    memory->forgetAll();
    model->setFlipSigns(id, true);
    runAll();
    EXPECT_TRUE(file().base->mapping.invertSign);
    EXPECT_THAT(memory->all(), IsEmpty());
}

TEST_F(EditsTest, AFixOfAHeaderlessLayoutIsNotRemembered) {
    // Must be set before the conversion, since the file gets its mapping from the engine there.
    engine->mapping.fingerprint = "noheader#3";
    const QUuid id = converted();
    model->setColumnRole(id, 2, ColumnRole::debit);
    runAll();
    EXPECT_EQ(file().base->mapping.roles[2], ColumnRole::debit);
    EXPECT_THAT(memory->all(), IsEmpty());
    EXPECT_FALSE(file().base->usedSavedLayout);
    // Nothing was to be saved, so not saving is no failure and needs no message.
    EXPECT_FALSE(model->notice());
}

// Regression: the result said the layout was saved before the save had run, and also when it failed.
TEST_F(EditsTest, AFixThatCannotBeSavedIsAppliedAndSaysSo) {
    // A regular file stands where a folder would be needed, so the layouts can't be written below
    // it.
    write("blocked", "a regular file");
    memory = std::make_shared<LayoutMemory>(root() / "blocked" / "Mirovan" / "layouts.json");
    // The model was given its memory when it was built, so the new memory needs a new model.
    model = std::make_unique<AppModel>(collaborators());
    // Drops whatever the new model may have said so far. The text checked below must come from the
    // failed save.
    model->clearNotice();
    const QUuid id = converted();
    model->setColumnRole(id, 2, ColumnRole::debit);
    runAll();
    EXPECT_EQ(file().base->mapping.roles[2], ColumnRole::debit);
    EXPECT_EQ(notice(),
              "Mirovan couldn't save your column fixes for this bank, so you'll need to make them again next "
              "time.");
    EXPECT_FALSE(file().base->usedSavedLayout);
    EXPECT_FALSE(file().result->usedSavedLayout);
}

TEST_F(EditsTest, AReparseClearsLineEditsWithABannerThatStaysUntilDismissed) {
    const QUuid id = converted();
    for (std::int64_t line = 0; line < 3; ++line) model->setEdit(id, line, TxEdit{.description = "Fixed"});
    model->setColumnRole(id, 2, ColumnRole::debit);
    runAll();
    EXPECT_THAT(file().edits, IsEmpty());
    EXPECT_EQ(file().banner, "Your edits to individual lines were cleared because the columns changed.");

    // This fix has no edits to clear, but the banner of the earlier one must survive it.
    model->setColumnRole(id, 2, ColumnRole::credit);
    runAll();
    EXPECT_TRUE(file().banner);
    model->dismissBanner(id);
    EXPECT_FALSE(file().banner);

    model->setEdit(id, 0, TxEdit{.description = "Fixed"});
    model->setColumnRole(id, 2, ColumnRole::amount);
    runAll();
    ASSERT_TRUE(file().banner);
    // A new line edit takes the banner away just as dismissing it does.
    model->setEdit(id, 1, TxEdit{.description = "Again"});
    EXPECT_FALSE(file().banner);
}

TEST_F(EditsTest, AReparseOfARemovedFileIsDropped) {
    const QUuid id = converted();
    model->setColumnRole(id, 2, ColumnRole::debit);
    // Removed while the re-parse is still queued, so its outcome finds no file and must be dropped
    // without a message.
    model->remove(id);
    runAll();
    EXPECT_THAT(model->files(), IsEmpty());
    EXPECT_FALSE(model->notice());
}

TEST_F(EditsTest, ForgettingFallsBackToTheBaseMappingAndRedetects) {
    const QUuid id = converted();
    model->setColumnRole(id, 2, ColumnRole::debit);
    runAll();
    ASSERT_TRUE(memory->mapping("date|description|amount"));

    // Leaves a second fix pending, so that forgetting has something to replace.
    model->setColumnRole(id, 1, ColumnRole::reference);
    model->forgetLayout(id);
    // Until the new detection arrives, the pending mapping is the one of the base, which still has
    // debit in column 2. The reference role is gone.
    EXPECT_EQ(file().pendingMapping, file().base->mapping);
    // The entry leaves the memory at once, before the queued detection has run.
    EXPECT_FALSE(memory->mapping("date|description|amount"));
    runAll();
    EXPECT_EQ(engine->redetected, 1);
    EXPECT_EQ(file().base->mapping, engine->detected);
    EXPECT_FALSE(file().base->usedSavedLayout);
    EXPECT_THAT(memory->all(), IsEmpty());
    EXPECT_FALSE(model->notice());
}

// Regression: a forget that could not be written left the layout in place for the next start, unsaid.
TEST_F(EditsTest, AForgetThatCannotBeWrittenSaysSo) {
    const QUuid id = converted();
    model->setColumnRole(id, 2, ColumnRole::debit);
    runAll();
    const fs::path folder = memory->fileURL().parent_path();
    // The folder exists by now because the fix above was saved in it. Moving it away and putting a
    // file in its place makes the next write fail.
    fs::rename(folder, root() / "moved");
    write(folder.filename(), "a regular file where the folder was");

    model->forgetLayout(id);
    ASSERT_TRUE(model->notice());
    EXPECT_EQ(model->notice(), memory->lastError());
    EXPECT_TRUE(model->notice()->starts_with("Saved layouts could not be written: "));
}

TEST_F(EditsTest, AnEditEqualToTheEnginesValuesIsNoEdit) {
    const QUuid id = converted();
    const Transaction original = file().base->transactions[1];
    // All three fields repeat the engine's values, as when an editor is closed without a change.
    const TxEdit unchanged{
        .date = original.date, .description = original.description, .amount = original.amount};
    model->setEdit(id, 1, TxEdit{.description = "Changed"});
    ASSERT_EQ(file().edits.size(), 1u);
    const auto version = file().version;
    model->setEdit(id, 1, unchanged);
    EXPECT_THAT(file().edits, IsEmpty());
    // The entry is removed, but the shown text changes back, so the version still rises.
    EXPECT_EQ(file().version, version + 1);
    EXPECT_EQ(file().result->transactions[1].description, original.description);

    model->setEdit(id, 1, TxEdit{.description = "Changed"});
    model->setColumnRole(id, 2, ColumnRole::debit);
    runAll();
    ASSERT_TRUE(file().banner);
    // Even an edit that comes to nothing takes the banner away.
    model->setEdit(id, 1, unchanged);
    EXPECT_FALSE(file().banner);
}

TEST_F(EditsTest, OnlyTheChangedFieldsOfAnEditAreKept) {
    const QUuid id = converted();
    const Transaction original = file().base->transactions[0];
    model->setEdit(
        id, 0, TxEdit{.date = original.date, .description = original.description, .amount = dec("-3.50")});
    ASSERT_TRUE(file().edits.contains(0));
    // Date and description match the engine's and are dropped; the amount alone remains.
    EXPECT_EQ(file().edits.at(0), TxEdit{.amount = dec("-3.50")});
    EXPECT_EQ(file().result->transactions[0].amount, dec("-3.50"));
    // The base must keep the engine's amount, since edits are compared with it and undone to it.
    EXPECT_EQ(file().base->transactions[0].amount, original.amount);

    // With no such line there is nothing to compare with, so the edit is kept as given.
    model->setEdit(id, 99, TxEdit{.description = original.description});  // no such line
    EXPECT_EQ(file().edits.at(99), TxEdit{.description = original.description});
}

TEST_F(EditsTest, UndoingAllEditsRaisesTheVersionEvenWithoutEdits) {
    const QUuid id = converted();
    model->undoAllEdits(id);
    // Counts from 1: this undo makes 2, the edit 3 and the last undo 4.
    EXPECT_EQ(file().version, 2);
    model->setEdit(id, 0, TxEdit{.description = "x"});
    model->undoAllEdits(id);
    EXPECT_THAT(file().edits, IsEmpty());
    EXPECT_EQ(file().result, file().base);
    EXPECT_EQ(file().version, 4);
}

TEST_F(EditsTest, FixesAndEditsOfAFileWithoutAResultDoNothing) {
    // The conversion fails, so the file stays at version 0 and has no mapping or lines to work on.
    engine->errors.emplace("a.csv", MirovanError(MirovanError::Case::emptyDocument));
    const QUuid id = converted();
    model->setColumnRole(id, 0, ColumnRole::balance);
    model->setDecimalSeparator(id, ",");
    model->setFlipSigns(id, true);
    model->forgetLayout(id);
    model->setEdit(id, 0, TxEdit{.description = "x"});
    model->undoAllEdits(id);
    EXPECT_TRUE(executor->empty());
    EXPECT_EQ(file().version, 0);
    EXPECT_THAT(file().edits, IsEmpty());
}

TEST_F(EditsTest, TheSeparatorAndSignFixesChangeTheirFields) {
    const QUuid id = converted();
    model->setDecimalSeparator(id, ".");  // already the point style
    EXPECT_TRUE(executor->empty());
    model->setDecimalSeparator(id, ",");
    // Made while the separator fix is pending, so the one mapping must end up with both changes.
    model->setFlipSigns(id, true);
    runAll();
    EXPECT_EQ(file().base->mapping.numberStyle, NumberStyle::comma);
    EXPECT_TRUE(file().base->mapping.invertSign);
}
}  // namespace
}  // namespace mirovan::testing_model
