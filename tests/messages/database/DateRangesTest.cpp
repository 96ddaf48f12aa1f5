#include "messages/database/DateRanges.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace pelliton {
namespace {
TEST(DateRangesTest, CoversADaylightSavingDayWhole) {
    const TimeZone london("Europe/London");
    const Date start = london.startOfDay(2024, 3, 31);
    const Date next = london.startOfDay(2024, 4, 1);
    const DateRange expected{start, std::nextafter(next, 0.0)};
    EXPECT_EQ(DateRanges::range(start + 3600, start + 80'000, london, london), expected);
    EXPECT_EQ(DateRanges::range(start + 80'000, start + 3600, london, london), expected);
    EXPECT_EQ(next - start, 23 * 3600.0);
    EXPECT_LT(expected.upperBound, next);
}

TEST(DateRangesTest, CarriesTheSourceDayIntoTheTargetZone) {
    const TimeZone utc = TimeZone::utc();
    const TimeZone tokyo("Asia/Tokyo");
    // 31 March 20:00 UTC is already 1 April in Tokyo; the range covers 31 March there.
    const Date evening = utc.startOfDay(2024, 3, 31) + 20 * 3600;
    const DateRange covered = DateRanges::range(evening, evening, utc, tokyo);
    EXPECT_EQ(covered.lowerBound, tokyo.startOfDay(2024, 3, 31));
    EXPECT_EQ(DateRanges::sameDay(evening, utc, tokyo), tokyo.startOfDay(2024, 3, 31) + 12 * 3600);
    EXPECT_EQ(DateRanges::dayComponents(evening, tokyo), (DayComponents{2024, 4, 1}));
}

TEST(DateRangesTest, BuildsRangesFromCalendarDays) {
    const TimeZone utc = TimeZone::utc();
    const DateRange days = DateRanges::rangeOfComponents({2024, 3, 5}, {2024, 3, 3}, utc);
    EXPECT_EQ(days.lowerBound, utc.startOfDay(2024, 3, 3));
    EXPECT_EQ(days.upperBound, std::nextafter(utc.startOfDay(2024, 3, 6), 0.0));
    EXPECT_EQ(DateRanges::noonOfDay({2024, {}, 1}, utc), DateRanges::fallbackDate);
    EXPECT_EQ(DateRanges::noonOfDay({1'000'000'000'000, 1, 1}, utc), DateRanges::fallbackDate);
    const DateRange odd = DateRanges::wholeDays(std::numeric_limits<double>::quiet_NaN(), 0, utc);
    EXPECT_LE(odd.lowerBound, odd.upperBound);
}
}  // namespace
}  // namespace pelliton
