#include "engine/reading/ScanProgress.h"

#include <vector>

#include <gtest/gtest.h>

// How far a scanned document's reading has come, as its pages are drawn and recognised.
namespace mirovan {
namespace {
using Phase = ConversionProgress::Phase;

TEST(ScanProgressTest, NeverFallsBackAsAPageLeavesTheQueue) {
    // Page 2 recognised and page 3 part way, then page 2 taken from the queue: its share moves from
    // the queued pages to the pages before, the same sum added up otherwise, which came out a
    // rounding below the report before it.
    std::vector<ConversionProgress> reports;
    const ScanProgress::Callback heard = [&](const ConversionProgress& report) { reports.push_back(report); };
    ScanProgress progress(heard, 3, 0.3, /*parallel=*/true);
    constexpr double third = 0.29024987918254885;
    progress.report(Phase::recognizing, 2, {.pages = 2, .finished = 1, .recognised = 1 + third});
    progress.report(Phase::reading, 3, {.pages = 1, .finished = 0, .recognised = third});
    ASSERT_EQ(reports.size(), 2U);
    EXPECT_GE(reports[1].fraction, reports[0].fraction);
    EXPECT_NEAR(reports[1].fraction, (2 + 0.3 + 0.7 * third) / 3, 1e-12);
    EXPECT_EQ(reports[1].page, 3);
    EXPECT_EQ(reports[1].phase, Phase::reading);
}
}  // namespace
}  // namespace mirovan
