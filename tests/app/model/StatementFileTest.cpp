/*
 * Checks what a newly added file holds and how its visible status is derived. The totals verdict
 * counts only once the phase is done; in the other phases the phase alone decides, even when a
 * result is present. The raw names are tested in both directions, from case to text and from text
 * to case.
 */
#include "app/model/StatementFile.h"

#include <memory>

#include <gtest/gtest.h>

#include "app/model/FileStatus.h"
#include "tests/support/Decimals.h"

namespace mirovan {
namespace {
std::shared_ptr<const ConversionResult> resultWith(ReconciliationStatus status) {
    ConversionResult result;
    result.reconciliation.status = status;
    return std::make_shared<const ConversionResult>(std::move(result));
}

// Adding the same path twice gives two entries with different ids, so the id and not the path
// tells files apart.
TEST(StatementFileTest, AddedFileStartsQueuedWithANewIdAndNothingElse) {
    const StatementFile first = StatementFile::added("/s/a.pdf", "/s");
    const StatementFile second = StatementFile::added("/s/a.pdf", "/s");
    EXPECT_FALSE(first.id.isNull());
    EXPECT_NE(first.id, second.id);
    EXPECT_EQ(first.url, "/s/a.pdf");
    EXPECT_EQ(first.accessRoot, "/s");
    EXPECT_EQ(first.phase, FilePhase::queued);
    EXPECT_EQ(first.version, 0);
    // One check covers six members: it fails as soon as any of them is set.
    EXPECT_FALSE(first.base || first.result || first.pendingMapping || first.error || first.contentHash ||
                 first.banner);
    EXPECT_TRUE(first.edits.empty());
}

TEST(StatementFileTest, StatusFollowsPhaseAndTheTotalsVerdict) {
    struct Case {
        // Used only to name the case in a failure message.
        const char* name;
        FilePhase phase;
        std::shared_ptr<const ConversionResult> result;
        FileStatus expected;
    };
    // Gaps of 0.01 and of 1000 give the same status, so the size of the difference plays no part.
    // The running and failed cases carry a balanced result to show that it is not consulted there.
    const Case cases[] = {
        {"queued", FilePhase::queued, nullptr, FileStatus::loading},
        {"running with an old result",
         FilePhase::running,
         resultWith(ReconciliationStatus::balanced()),
         FileStatus::loading},
        {"balanced", FilePhase::done, resultWith(ReconciliationStatus::balanced()), FileStatus::balanced},
        {"off by a cent",
         FilePhase::done,
         resultWith(ReconciliationStatus::unbalanced(dec("0.01"))),
         FileStatus::doesntAdd},
        {"off by 1000",
         FilePhase::done,
         resultWith(ReconciliationStatus::unbalanced(dec("1000"))),
         FileStatus::doesntAdd},
        {"not checkable",
         FilePhase::done,
         resultWith(ReconciliationStatus::notCheckable()),
         FileStatus::cantCheck},
        {"done without a result", FilePhase::done, nullptr, FileStatus::cantCheck},
        {"failed", FilePhase::failed, resultWith(ReconciliationStatus::balanced()), FileStatus::failed},
        {"cancelled", FilePhase::cancelled, nullptr, FileStatus::cancelled},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StatementFile file = StatementFile::added("/s/a.pdf", "/s/a.pdf");
        file.phase = c.phase;
        // Base and result share one const object.
        file.base = c.result;
        file.result = c.result;
        EXPECT_EQ(fileStatus(file), c.expected);
    }
}

TEST(StatementFileTest, RawValuesAreTheCaseNames) {
    EXPECT_EQ(rawValue(FilePhase::cancelled), "cancelled");
    EXPECT_EQ(rawValue(FileStatus::doesntAdd), "doesntAdd");
    EXPECT_EQ(platform::fromRaw<FileStatus>("cantCheck"), FileStatus::cantCheck);
    // Matching is exact: the capital D keeps this from being read as done.
    EXPECT_EQ(platform::fromRaw<FilePhase>("Done"), std::nullopt);
}
}  // namespace
}  // namespace mirovan
