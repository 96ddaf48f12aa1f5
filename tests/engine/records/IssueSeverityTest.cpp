/*
 * Pins the order of severities as info, warning, error, and that the comparison is strict, so a
 * value is never less than itself.
 */
#include "engine/records/IssueSeverity.h"

#include <gtest/gtest.h>

#include "tests/support/RecordPrinters.h"

using mirovan::IssueSeverity;

TEST(IssueSeverityTest, OrdersInfoBeforeWarningBeforeError) {
    EXPECT_LT(IssueSeverity::info, IssueSeverity::warning);
    EXPECT_LT(IssueSeverity::warning, IssueSeverity::error);
    EXPECT_LT(IssueSeverity::info, IssueSeverity::error);
    EXPECT_FALSE(IssueSeverity::error < IssueSeverity::error);
    EXPECT_FALSE(IssueSeverity::error < IssueSeverity::info);
}
