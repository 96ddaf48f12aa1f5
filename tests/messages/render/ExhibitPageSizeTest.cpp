/*
 * Checks how raw strings become exhibit page sizes, which dimensions in points each size has, and
 * which margins a default page geometry starts with.
 */
#include "messages/render/ExhibitPageSize.h"

#include <gtest/gtest.h>

#include "messages/render/PageGeometry.h"

namespace pelliton {
namespace {
TEST(ExhibitPageSizeTest, GivesTheSizesOfItsRawValues) {
    const auto letter = platform::fromRaw<ExhibitPageSize>("usLetter");
    const auto a4 = platform::fromRaw<ExhibitPageSize>("a4");
    // Stops the test if either lookup failed, because the lines below dereference both results.
    ASSERT_TRUE(letter && a4);
    EXPECT_EQ(size(*letter), (PageSize{612, 792}));
    EXPECT_EQ(size(*a4), (PageSize{595.28, 841.89}));
    // marginX comes off both sides: 2 x 54 = 108, which leaves 504 points of content on Letter.
    EXPECT_DOUBLE_EQ(PageGeometry{.size = size(*letter)}.contentWidth(), 612 - 108);
    EXPECT_DOUBLE_EQ(PageGeometry{.size = size(*a4)}.contentWidth(), 595.28 - 108);
}

TEST(ExhibitPageSizeTest, ComparesRawValuesExactly) {
    EXPECT_FALSE(platform::fromRaw<ExhibitPageSize>("A4"));
    EXPECT_FALSE(platform::fromRaw<ExhibitPageSize>("letter"));
}

TEST(ExhibitPageSizeTest, GeometryHasTheFixedMargins) {
    const PageGeometry geometry{};
    EXPECT_EQ(geometry.marginX, 54);
    EXPECT_EQ(geometry.contentTop, 74);
    EXPECT_EQ(geometry.headerBaseline, 42);
    EXPECT_EQ(geometry.headerRule, 50);
}
}  // namespace
}  // namespace pelliton
