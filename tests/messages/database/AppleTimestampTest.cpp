/*
 * Checks how stored numbers become dates counted in seconds from 2001-01-01 UTC, and which numbers
 * give no date. The same rules are tried through the real, the zero-allowing and the integer entry
 * points. Most results go through utc, which turns a date into text so that a failure shows a
 * readable time.
 */
#include "messages/database/AppleTimestamp.h"

#include <cmath>
#include <ctime>
#include <limits>
#include <string>
#include <tuple>

#include <gtest/gtest.h>

using namespace pelliton;

namespace {
/// The UTC text of a date, to the second.
std::string utc(std::optional<double> date) {
    if (!date) return "none";
    // Adds the seconds from 1970 to 2001. Floor comes before the cast because a cast rounds
    // towards zero: -0.5 has to become -1, the last second of 2000.
    const auto seconds = static_cast<std::time_t>(std::floor(*date)) + 978307200;
    std::tm parts{};
    ::gmtime_r(&seconds, &parts);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}
}  // namespace

TEST(AppleTimestampTest, ReadsSecondsAndNanosecondsWithinTheValidRange) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    // Beyond 1e11 in size a value counts as nanoseconds: 1e11 + 1 is divided by 1e9 and gives 100
    // seconds, or 00:01:40. Both ends of the valid range are included, and a step past either
    // gives none.
    const std::tuple<double, std::string> cases[] = {
        {6e8, "2020-01-06 10:40:00"},
        {6e17, "2020-01-06 10:40:00"},  // nanoseconds
        {1e11, "none"},                 // exactly 1e11 is seconds, and out of range
        {1e11 + 1, "2001-01-01 00:01:40"},
        {-5e17, "1985-02-26 23:06:40"},
        {-978307200, "1970-01-01 00:00:00"},
        {-978307201, "none"},
        {3187296000, "2102-01-02 00:00:00"},
        {3187296000.5, "none"},
        {0, "none"},
        {-0.0, "none"},
        {nan, "none"},
        {infinity, "none"},
        {-infinity, "none"},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(utc(AppleTimestamp::dateFromReal(value)), expected);
    }
    EXPECT_EQ(AppleTimestamp::dateFromReal(std::nullopt), std::nullopt);
    // A quarter is exact in binary at this size, so plain equality holds.
    EXPECT_EQ(AppleTimestamp::dateFromReal(6e8 + 0.25), 6e8 + 0.25);  // fractions are kept
}

// Zero is the one value treated differently here; NaN still gives nothing and 6e17 is still read
// as nanoseconds.
TEST(AppleTimestampTest, TakesZeroAsTheReferenceDateOnlyWhenAllowed) {
    EXPECT_EQ(utc(AppleTimestamp::dateFromRealAllowingZero(0.0)), "2001-01-01 00:00:00");
    EXPECT_EQ(AppleTimestamp::dateFromRealAllowingZero(std::nullopt), std::nullopt);
    EXPECT_EQ(AppleTimestamp::dateFromRealAllowingZero(std::numeric_limits<double>::quiet_NaN()),
              std::nullopt);
    EXPECT_EQ(utc(AppleTimestamp::dateFromRealAllowingZero(6e17)), "2020-01-06 10:40:00");
}

TEST(AppleTimestampTest, ReadsIntegersLikeReals) {
    EXPECT_EQ(AppleTimestamp::dateFromInteger(0), std::nullopt);
    EXPECT_EQ(AppleTimestamp::dateFromInteger(std::nullopt), std::nullopt);
    EXPECT_EQ(utc(AppleTimestamp::dateFromInteger(600000000000000000)), "2020-01-06 10:40:00");
    EXPECT_EQ(AppleTimestamp::dateFromInteger(100000000000), std::nullopt);
    EXPECT_EQ(AppleTimestamp::validRange(), std::make_pair(-978307200.0, 3187296000.0));
}
