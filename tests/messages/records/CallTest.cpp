/*
 * Pins that calls lasting 0.0 and -0.0 are equal and hash alike: the two doubles compare equal but
 * differ in their bits, so hashing raw bits would break unordered containers.
 */
#include "messages/records/Call.h"

#include <gtest/gtest.h>

#include "tests/messages/RecordPrinters.h"

namespace pelliton {
namespace {
TEST(CallTest, ZeroDurationsOfEitherSignAreEqual) {
    const Call positive{.id = "call:1", .date = 10, .duration = 0.0};
    const Call negative{.id = "call:1", .date = 10, .duration = -0.0};
    EXPECT_EQ(positive, negative);
    EXPECT_EQ(std::hash<Call>{}(positive), std::hash<Call>{}(negative));
    EXPECT_NE(positive, (Call{.id = "call:1", .date = 10, .duration = 1.0}));
}
}  // namespace
}  // namespace pelliton
