#include "platform/Filled.h"

#include <gtest/gtest.h>

TEST(FilledTest, FillsEachSlotInOrder) {
    EXPECT_EQ(platform::filled("SELECT {} FROM t WHERE {}", {"a, b", "a > 0"}),
              "SELECT a, b FROM t WHERE a > 0");
    EXPECT_EQ(platform::filled("SELECT {}{} AS x", {"", "NULL"}), "SELECT NULL AS x");
    EXPECT_EQ(platform::filled("SELECT 1\nFROM t", {}), "SELECT 1\nFROM t");
    // A piece is put in as it is, even when it looks like a slot.
    EXPECT_EQ(platform::filled("{} {}", {"{}", "x"}), "{} x");
}

TEST(FilledDeathTest, AbortsWhenPiecesAndSlotsDoNotMatch) {
    EXPECT_DEATH((void)platform::filled("{} and {}", {"one"}), "more slots than pieces");
    EXPECT_DEATH((void)platform::filled("{}", {"one", "two"}), "more pieces than slots");
}
