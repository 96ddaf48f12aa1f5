/*
 * Checks how files move through the conversion queue when they are cancelled, retried or removed.
 * Two conversions run at a time and the other files wait in order. Jobs run only when a test asks
 * for it, so the states in between can be checked. A waiting file can be dropped at once, but a
 * running one holds its slot until its job ends. Clearing the whole list is different: new files
 * can start right away.
 */
#include "app/model/AppModel.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/app/model/ModelHarness.h"

// Cancelling, retrying and removing files.
namespace mirovan::testing_model {
namespace {
using ::testing::ElementsAre;
using ::testing::IsEmpty;

class QueueTest : public ModelTest {
protected:
    /// `count` distinct files a.csv, b.csv, … added in one drop.
    void addFiles(int count) {
        std::vector<fs::path> paths;
        for (int index = 0; index < count; ++index) {
            // The names run from a to z, so `count` must not exceed 26. A second call starts at
            // a.csv again and names the same files.
            paths.push_back(write(std::string(1, static_cast<char>('a' + index)) + ".csv"));
        }
        addAndCollect(paths);
    }
    [[nodiscard]] std::vector<QUuid> pendingIDs() const {
        return std::vector<QUuid>(model->pending().begin(), model->pending().end());
    }
};

TEST_F(QueueTest, ACancelledQueuedFileLeavesTheQueueAtOnce) {
    addFiles(4);
    // Files 0 and 1 have the two slots, so file 2 is the first one waiting.
    model->cancel(at(2).id);
    EXPECT_THAT(phases(),
                ElementsAre(FilePhase::running, FilePhase::running, FilePhase::cancelled, FilePhase::queued));
    EXPECT_THAT(pendingIDs(), ElementsAre(at(3).id));
    EXPECT_FALSE(at(2).error);
}

TEST_F(QueueTest, ACancelledRunningFileRunsOnWithItsProgressUntilItsJobEnds) {
    addFiles(3);
    const QUuid id = at(0).id;
    // No job has run yet, so the progress is put in by hand.
    model->updateProgress(ConversionProgress{.page = 1, .pageCount = 3}, id);
    model->cancel(id);
    EXPECT_EQ(at(0).phase, FilePhase::running);
    EXPECT_TRUE(model->progress().contains(id));
    EXPECT_EQ(at(2).phase, FilePhase::queued);  // the slot is still taken

    // The job starts only now, finds itself cancelled and ends. Settling lets the model learn of
    // it and give the slot to the third file.
    executor->run(0);
    settle();
    EXPECT_EQ(at(0).phase, FilePhase::cancelled);
    EXPECT_FALSE(model->progress().contains(id));
    EXPECT_FALSE(at(0).error);
    EXPECT_EQ(at(2).phase, FilePhase::running);
}

TEST_F(QueueTest, CancelAllStopsWaitingAndRunningFilesOnly) {
    engine->errors.emplace("b.csv", MirovanError(MirovanError::Case::emptyDocument));
    addFiles(2);
    runAll();
    addFiles(7);  // a and b again, then five new ones
    // The files a and b are in the list already and are not added twice, so there are 7 and not 9.
    // The slots go to c and d, while e, f and g wait.
    ASSERT_EQ(model->files().size(), 7u);
    ASSERT_THAT(phases(),
                ElementsAre(FilePhase::done,
                            FilePhase::failed,
                            FilePhase::running,
                            FilePhase::running,
                            FilePhase::queued,
                            FilePhase::queued,
                            FilePhase::queued));
    // Waiting files change their phase here. The two running ones do so only after their jobs have
    // ended.
    model->cancelAll();
    EXPECT_THAT(phases(),
                ElementsAre(FilePhase::done,
                            FilePhase::failed,
                            FilePhase::running,
                            FilePhase::running,
                            FilePhase::cancelled,
                            FilePhase::cancelled,
                            FilePhase::cancelled));
    runAll();
    EXPECT_THAT(phases(),
                ElementsAre(FilePhase::done,
                            FilePhase::failed,
                            FilePhase::cancelled,
                            FilePhase::cancelled,
                            FilePhase::cancelled,
                            FilePhase::cancelled,
                            FilePhase::cancelled));
    EXPECT_THAT(model->tasks(), IsEmpty());
    EXPECT_FALSE(model->hasActiveFiles());
}

TEST_F(QueueTest, RetryQueuesAFailedFileLastWithItsErrorCleared) {
    engine->errors.emplace("a.csv", MirovanError(MirovanError::Case::emptyDocument));
    addFiles(1);
    runAll();
    ASSERT_EQ(at(0).phase, FilePhase::failed);
    // Without this the second attempt would fail in the same way.
    engine->errors.clear();
    addFiles(5);  // b to e: two run, two wait
    model->retry(at(0).id);
    EXPECT_EQ(at(0).phase, FilePhase::queued);
    EXPECT_FALSE(at(0).error);
    // Files b and c run, d and e wait, and the retried a goes behind them. Its place in the file
    // list stays 0.
    EXPECT_THAT(pendingIDs(), ElementsAre(at(3).id, at(4).id, at(0).id));
    runAll();
    EXPECT_EQ(at(0).phase, FilePhase::done);
    EXPECT_EQ(engine->converted.back(), "a.csv");

    const auto versionBefore = at(0).version;
    model->retry(at(0).id);  // done: nothing to retry
    EXPECT_EQ(at(0).phase, FilePhase::done);
    EXPECT_EQ(at(0).version, versionBefore);
    EXPECT_TRUE(model->pending().empty());
}

TEST_F(QueueTest, RemovingTheSelectedFileSelectsItsNeighbour) {
    addFiles(5);
    // The ids are copied first because positions shift with each removal.
    const std::vector<QUuid> ids = [&] {
        std::vector<QUuid> list;
        for (const auto& file : model->files()) list.push_back(file.id);
        return list;
    }();
    model->setSelection(ids[2]);
    model->remove(ids[2]);
    // The next file takes over the selection.
    EXPECT_EQ(model->selection(), ids[3]);

    model->setSelection(ids[4]);
    model->remove(ids[4]);
    // The last file has none after it, so the one before is chosen.
    EXPECT_EQ(model->selection(), ids[3]);

    model->setSelection(ids[0]);
    model->remove(ids[1]);
    // Removing a file that isn't selected leaves the selection alone.
    EXPECT_EQ(model->selection(), ids[0]);

    model->remove(ids[3]);
    model->remove(ids[0]);
    EXPECT_THAT(model->files(), IsEmpty());
    EXPECT_FALSE(model->selection());
}

TEST_F(QueueTest, ARemovedRunningFileKeepsItsSlotUntilItsJobEnds) {
    addFiles(3);
    const QUuid removed = at(0).id;
    model->remove(removed);
    EXPECT_THAT(names(), ElementsAre("b.csv", "c.csv"));
    // The file has left the list, but its job still takes one of the two slots, so c has to wait.
    EXPECT_EQ(at(1).phase, FilePhase::queued);

    executor->run(0);  // the removed file's job notices and ends
    settle();
    EXPECT_EQ(at(1).phase, FilePhase::running);
    // The tasks of b and c; the one of the removed file is gone.
    EXPECT_EQ(model->tasks().size(), 2u);
}

TEST_F(QueueTest, RemovingAFileReleasesOnlyItsOwnClaim) {
    addAndCollect({write("a.csv", "same")});
    runAll();
    addAndCollect({write("b.csv", "same")});
    runAll();  // b is dropped as a's copy
    addAndCollect({write("c.csv", "other")});
    runAll();
    // The dropped copy b never stayed in the list, so position 1 is c. The claim left over must be
    // the one of a.
    model->remove(at(1).id);  // c owns its own claim only
    ASSERT_EQ(model->hashes().size(), 1u);
    model->remove(at(0).id);
    EXPECT_THAT(model->hashes(), IsEmpty());
    // Clears any earlier message, so the last check speaks for d.csv alone.
    model->clearNotice();

    // The same bytes as a.csv. They are accepted again because the claim went with that file.
    addAndCollect({write("d.csv", "same")});
    runAll();
    EXPECT_THAT(phases(), ElementsAre(FilePhase::done));
    EXPECT_FALSE(model->notice());
}

TEST_F(QueueTest, RemoveAllEmptiesAtOnceAndNewFilesStartAtOnce) {
    addFiles(4);
    model->setConfirmClearAll(true);
    model->clearAll();
    EXPECT_THAT(model->files(), IsEmpty());
    EXPECT_FALSE(model->selection());
    // Unlike after a single removal, no task is left to hold a slot.
    EXPECT_THAT(model->tasks(), IsEmpty());
    EXPECT_TRUE(model->pending().empty());

    addAndCollect({write("new.csv")});
    EXPECT_EQ(at(0).phase, FilePhase::running);
    // Jobs left over from the cleared files would run here too, and they must not disturb the new
    // file or its task.
    runAll();
    EXPECT_THAT(phases(), ElementsAre(FilePhase::done));
    EXPECT_THAT(model->tasks(), IsEmpty());
}
}  // namespace
}  // namespace mirovan::testing_model
