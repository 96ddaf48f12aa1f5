/*
 * Checks when two text items, and two rectangles, count as equal, and that equal rectangles hash
 * alike.
 */
#include "engine/records/TextItem.h"

#include <limits>

#include <gtest/gtest.h>

#include "tests/support/RecordPrinters.h"

using namespace mirovan;

TEST(TextItemTest, ComparesConfidencesAsFloatingPoint) {
    const TextItem item{.text = "12.50", .confidence = 0.9};
    TextItem other = item;
    other.confidence = 0.91;
    EXPECT_NE(item, other);
    // NaN differs even from itself, so a plain copy is unequal.
    other.confidence = std::numeric_limits<double>::quiet_NaN();
    TextItem alsoNaN = other;
    EXPECT_NE(other, alsoNaN);
}

TEST(TextItemTest, ComparesRectanglesInStandardForm) {
    const Rect rect{.x = 10, .y = 20, .width = 30, .height = 40};
    // From (40, 60), minus 30 and minus 40 lead back to (10, 20): the same area.
    const Rect flipped{.x = 40, .y = 60, .width = -30, .height = -40};
    EXPECT_EQ(rect, flipped);
    EXPECT_EQ(std::hash<Rect>{}(rect), std::hash<Rect>{}(flipped));
    EXPECT_EQ(flipped.minX(), 10);
    EXPECT_EQ(flipped.maxY(), 60);
    EXPECT_NE(rect, (Rect{.x = 10, .y = 20, .width = 30, .height = 41}));
    // Zero and minus zero compare equal, so their hashes must match too.
    EXPECT_EQ((Rect{.x = -0.0}), (Rect{.x = 0.0}));
    EXPECT_EQ(std::hash<Rect>{}(Rect{.x = -0.0}), std::hash<Rect>{}(Rect{.x = 0.0}));
}
