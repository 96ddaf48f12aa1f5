/*
 * Checks how a file's phase, result and last progress report become what the detail pane shows:
 * its state, the reading text with bar and page lines, and the cancelled and error texts. These
 * are plain functions of their arguments, so the tests build a StatementFile and a report by hand.
 * The last test covers ManualScheduler, whose clock moves only when advance is called.
 */
#include "app/model/DetailContent.h"

#include <gtest/gtest.h>

#include "app/model/StepScheduler.h"

namespace mirovan {
namespace {
StatementFile march(FilePhase phase) {
    StatementFile file;
    // The texts below show only the last part of this path.
    file.url = "/home/ann/statements/March.pdf";
    file.phase = phase;
    return file;
}

// pagesDone is not set here, so a test that needs the line of finished pages sets it itself.
ConversionProgress report(ConversionProgress::Phase phase, std::int64_t page, std::int64_t pageCount,
                          double fraction = 0.5) {
    return {.phase = phase, .page = page, .pageCount = pageCount, .fraction = fraction};
}

TEST(DetailContentTest, StateFollowsPhaseThenResult) {
    EXPECT_EQ(detailState(march(FilePhase::queued)), DetailState::reading);
    EXPECT_EQ(detailState(march(FilePhase::running)), DetailState::reading);
    EXPECT_EQ(detailState(march(FilePhase::cancelled)), DetailState::cancelled);
    EXPECT_EQ(detailState(march(FilePhase::failed)), DetailState::error);
    EXPECT_EQ(detailState(march(FilePhase::done)), DetailState::error);  // done without a result
    auto done = march(FilePhase::done);
    done.result = std::make_shared<const ConversionResult>();
    EXPECT_EQ(detailState(done), DetailState::results);
}

TEST(DetailContentTest, ReadingShowsABarOnlyWhileRunningWithAReport) {
    const auto queued = readingContent(march(FilePhase::queued), std::nullopt);
    // The whole struct is compared, so a bar or page counter on a queued file would fail this too.
    EXPECT_EQ(queued, (ReadingContent{.text = "Reading \u2068March.pdf\u2069\u2026"}));
    const auto running = march(FilePhase::running);
    EXPECT_EQ(readingContent(running, std::nullopt).fraction, std::nullopt);
    // The fraction is held between 0 and 1: 1.5 becomes 1.0 here, and -0.5 becomes 0.0 further
    // down.
    const auto scanned = readingContent(running, report(ConversionProgress::Phase::recognizing, 3, 12, 1.5));
    EXPECT_EQ(scanned.fraction, 1.0);
    EXPECT_EQ(scanned.pageCounter, "Scanned page 3 of 12. Scans take a few seconds per page.");
    EXPECT_EQ(readingContent(running, report(ConversionProgress::Phase::analyzing, 3, 12)).pageCounter,
              "Page 3 of 12");
    EXPECT_EQ(readingContent(running, report(ConversionProgress::Phase::reading, 3, 12, -0.5)).fraction, 0.0);
    // With a page count of 0 or 1 a counter would say nothing useful, so it is left out while the
    // bar stays.
    for (const std::int64_t count : {0, 1}) {
        const auto single = readingContent(running, report(ConversionProgress::Phase::reading, 1, count));
        EXPECT_EQ(single.fraction, 0.5);
        EXPECT_EQ(single.pageCounter, std::nullopt);
    }
    // A report left from before Try Again does not make a queued file's indicator a bar.
    EXPECT_EQ(
        readingContent(march(FilePhase::queued), report(ConversionProgress::Phase::reading, 1, 1)).fraction,
        std::nullopt);
}

TEST(DetailContentTest, ReadingCountsThePagesDoneUnderThePageCounter) {
    auto scanned = report(ConversionProgress::Phase::recognizing, 3, 12);
    // Independent of the current page: the counter says page 3 while 5 pages are done.
    scanned.pagesDone = 5;
    const ReadingContent content = readingContent(march(FilePhase::running), scanned);
    EXPECT_EQ(content.pageCounter, "Scanned page 3 of 12. Scans take a few seconds per page.");
    EXPECT_EQ(content.pagesDone, "5 of 12 pages done");
    EXPECT_EQ(readingContent(march(FilePhase::running), report(ConversionProgress::Phase::recognizing, 3, 12))
                  .pagesDone,
              std::nullopt);
}

TEST(DetailContentTest, CancelledAndErrorTexts) {
    EXPECT_EQ(cancelledText(march(FilePhase::cancelled)), "Reading \u2068March.pdf\u2069 was cancelled.");
    auto failed = march(FilePhase::failed);
    // Without an error text of its own, a failed file gets this general sentence; otherwise its
    // text is shown whole, line break included.
    EXPECT_EQ(errorText(failed), "This file could not be read.");
    failed.error = "March.pdf is locked with a password.\nAsk the bank for an unlocked copy.";
    EXPECT_EQ(errorText(failed), *failed.error);
}

TEST(DetailContentTest, ManualSchedulerRunsDueStepsInOrderAndDropsThoseOfGoneContexts) {
    ManualScheduler scheduler;
    std::vector<int> ran;
    QObject kept;
    auto gone = std::make_unique<QObject>();
    // Scheduled before the shorter steps, so running 50 first shows that the due time decides, not
    // the order of calls.
    scheduler.schedule(3000, kept, [&] { ran.push_back(3000); });
    scheduler.schedule(50, kept, [&] { ran.push_back(50); });
    scheduler.schedule(50, *gone, [&] { ran.push_back(-50); });
    // The context is destroyed before its step is due, so -50 must never appear in the list.
    gone.reset();
    scheduler.advance(49);
    EXPECT_TRUE(ran.empty());
    // 49 + 1 = 50: a step runs once the clock reaches its time exactly.
    scheduler.advance(1);
    EXPECT_EQ(ran, std::vector<int>{50});
    scheduler.advance(5000);
    EXPECT_EQ(ran, (std::vector<int>{50, 3000}));
    // The dropped step must not be counted as still waiting either.
    EXPECT_EQ(scheduler.waiting(), 0u);
}
}  // namespace
}  // namespace mirovan
