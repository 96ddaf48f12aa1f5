#include "engine/reading/ReadingBudget.h"

#include <cstdint>

#include <gtest/gtest.h>

#include "engine/records/MirovanError.h"

namespace mirovan {
namespace {
/// A letter page drawn at 300 dpi; an A4 page holds 2480 × 3508, a little more.
constexpr std::int64_t letterAt300 = std::int64_t{2550} * 3300;

// Issue 59: a PDF may have 500 pages, every one of them scanned.
TEST(ReadingBudgetTest, AdmitsFiveHundredScannedPagesAndRefusesTheNext) {
    for (const std::int64_t pixels : {letterAt300, std::int64_t{2480} * 3508}) {
        ReadingBudget budget({});
        for (int page = 0; page < 500; ++page) budget.spendScan(pixels);
        try {
            budget.spendScan(pixels);
            ADD_FAILURE() << "page 501 was admitted";
        } catch (const MirovanError& error) {
            EXPECT_EQ(error,
                      MirovanError(MirovanError::Case::tooLarge, "scans of more than 500 pages at 300 dpi"));
        }
    }
}

TEST(ReadingBudgetTest, CountsAPageOfTenMegapixelsBegunAsOneMore) {
    ReadingBudget budget({.scannedPages = 3});
    budget.spendScan(ReadingBudget::pixelsPerScannedPage);
    budget.spendScan(ReadingBudget::pixelsPerScannedPage + 1);  // two pages
    EXPECT_THROW(budget.spendScan(1), MirovanError);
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
