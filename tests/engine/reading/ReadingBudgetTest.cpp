#include "engine/reading/ReadingBudget.h"

#include <gtest/gtest.h>

#include "engine/records/MirovanError.h"

namespace mirovan {
namespace {
// Issue 69: a PDF's pages are admitted by their count alone, whatever their size.
TEST(ReadingBudgetTest, AdmitsFiveHundredPagesAndRefusesTheNext) {
    const ReadingBudget budget({});
    budget.admitPages(500);
    try {
        budget.admitPages(501);
        ADD_FAILURE() << "page 501 was admitted";
    } catch (const MirovanError& error) {
        EXPECT_EQ(error, MirovanError(MirovanError::Case::tooLarge, "more than 500 pages"));
    }
}

TEST(ReadingBudgetTest, KeepsImageFramesToTwoHundredPages) {
    // Fifty frames of the largest size, ten pages' pixels each, would pass a limit of 500.
    ReadingBudget budget({});
    for (int frame = 0; frame < 20; ++frame) budget.spendFrame(100'000'000);
    try {
        budget.spendFrame(1);
        ADD_FAILURE() << "frame 21 was admitted";
    } catch (const MirovanError& error) {
        EXPECT_EQ(error,
                  MirovanError(MirovanError::Case::tooLarge, "scans of more than 200 pages at 300 dpi"));
    }
}

TEST(ReadingBudgetTest, KeepsFiveMillionCharacters) {
    ReadingBudget budget({});
    budget.spendCharacters(5'000'000);
    EXPECT_EQ(budget.charactersLeft(), 0);
    try {
        budget.spendCharacters(1);
        ADD_FAILURE() << "character 5,000,001 was admitted";
    } catch (const MirovanError& error) {
        EXPECT_EQ(error,
                  MirovanError(MirovanError::Case::tooLarge, "more than 5,000,000 characters of text"));
    }
}
}  // namespace
}  // namespace mirovan
