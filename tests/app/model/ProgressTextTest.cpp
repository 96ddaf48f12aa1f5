/*
 * Checks the words and the bar shown while a file waits or converts. progressText words a phase
 * with its page numbers; progressDisplay combines that text with the state of the file and the
 * latest report, if there is one, and chooses the kind and value of the bar. The tests share no
 * state and compare exact strings.
 */
#include "app/model/ProgressText.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>
#include <tuple>

#include <gtest/gtest.h>

namespace mirovan {
namespace {
using Phase = ConversionProgress::Phase;

TEST(ProgressTextTest, WordsEachPhaseAndPageCount) {
    // Page numbers appear once there is more than one page, so a count of 0 or 1 gives the short
    // form. Analyzing leaves them out at any count.
    const std::tuple<Phase, int, int, std::string_view> cases[] = {
        {Phase::reading, 3, 12, "Reading page 3 of 12\u2026"},
        {Phase::reading, 1, 1, "Reading\u2026"},
        {Phase::reading, 0, 0, "Reading\u2026"},
        {Phase::reading, 1234, 5000, "Reading page 1234 of 5000\u2026"},  // no grouping
        {Phase::recognizing, 1, 1, "Reading the scan\u2026"},
        {Phase::recognizing, 2, 5, "Reading scanned page 2 of 5\u2026"},
        {Phase::analyzing, 4, 9, "Checking the numbers\u2026"},
        {Phase::analyzing, 0, 0, "Checking the numbers\u2026"},
    };
    for (const auto& [phase, page, pageCount, expected] : cases) {
        SCOPED_TRACE(expected);
        EXPECT_EQ(progressText(phase, page, pageCount), expected);
    }
}

TEST(ProgressTextTest, CountsThePagesDoneOnlyWhileTheEngineReadsSeveralAtOnce) {
    // The count needs both a pagesDone value and more than one page. Zero is a real count and
    // differs from an absent one: 0 of 20 is shown, while 0 of 1 and an absent count show nothing.
    const std::tuple<Phase, std::optional<std::int64_t>, int, std::optional<std::string_view>> cases[] = {
        {Phase::recognizing, 5, 20, "5 of 20 done"},
        {Phase::recognizing, 0, 20, "0 of 20 done"},
        {Phase::reading, 7, 20, "7 of 20 done"},               // a text page between scanned ones
        {Phase::recognizing, std::nullopt, 20, std::nullopt},  // page by page: the page says it
        {Phase::recognizing, 0, 1, std::nullopt},              // one page: "Reading the scan…" says it
    };
    for (const auto& [phase, done, pageCount, expected] : cases) {
        SCOPED_TRACE(expected.value_or("none"));
        const ConversionProgress report{
            .phase = phase, .page = 3, .pageCount = pageCount, .fraction = 0.4, .pagesDone = done};
        const ProgressDisplay shown = progressDisplay(FilePhase::running, report);
        EXPECT_EQ(shown.pagesDone, expected);
        EXPECT_EQ(shown.text, progressText(phase, 3, pageCount));  // the reading text stays as it was
    }
}

TEST(ProgressTextTest, QueuedFileOnlyWaitsEvenWithAReport) {
    const ConversionProgress report{.phase = Phase::reading, .page = 2, .pageCount = 4, .fraction = 0.5};
    // The whole display is compared, so the report's page and its fraction of 0.5 must leave no
    // trace in the bar either.
    EXPECT_EQ(progressDisplay(FilePhase::queued, report), ProgressDisplay{.text = "Waiting\u2026"});
}

TEST(ProgressTextTest, RunningFileWithoutReportSpins) {
    // Without a report there is no fraction to draw, and the text is the one for an unknown page
    // count.
    EXPECT_EQ(progressDisplay(FilePhase::running, std::nullopt),
              (ProgressDisplay{.bar = ProgressDisplay::Bar::indeterminate, .text = "Reading\u2026"}));
}

TEST(ProgressTextTest, ClampsTheFractionToTheBar) {
    // NaN needs its own case: it compares false with both bounds, so a plain clamp to 0 and 1
    // would let it through.
    const std::tuple<double, double> cases[] = {{-0.2, 0}, {1.5, 1}, {0.25, 0.25}, {std::nan(""), 0}};
    for (const auto& [fraction, expected] : cases) {
        SCOPED_TRACE(fraction);
        const ProgressDisplay shown = progressDisplay(
            FilePhase::running,
            ConversionProgress{.phase = Phase::reading, .pageCount = 3, .fraction = fraction});
        EXPECT_EQ(shown.bar, ProgressDisplay::Bar::determinate);
        // Exact comparison works here because 0, 0.25 and 1 have exact binary forms.
        EXPECT_EQ(shown.value, expected);
        EXPECT_EQ(shown.text, "Reading page 0 of 3\u2026");
    }
}
}  // namespace
}  // namespace mirovan
