/*
 * Checks conversions between moments, counted in seconds from the start of 2001 in UTC, and
 * calendar dates in a named zone. The cases sit around daylight-saving changes, where an offset
 * taken from the wrong side would be an hour out.
 */
#include "workbook/TimeZone.h"

#include <gtest/gtest.h>

namespace workbook {
namespace {
double utcMoment(std::int64_t year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return static_cast<double>(daysFromCivil(year, month, day) * 86'400 + hour * 3600 + minute * 60 + second -
                               unixSecondsAt2001);
}

TEST(TimeZoneTest, GivesCalendarFieldsInTheZone) {
    const double moment = utcMoment(2024, 3, 31, 0, 59, 59) + 0.75;
    EXPECT_EQ(TimeZone("UTC").fields(moment), (CalendarFields{2024, 3, 31, 0, 59, 59}));
    EXPECT_EQ(TimeZone("Europe/Berlin").fields(moment), (CalendarFields{2024, 3, 31, 1, 59, 59}));
    // One second later Berlin's clocks go from 02:00 to 03:00, so 01:59:59 is followed by
    // 03:00:00. The extra 0.75 s is cut, not rounded up.
    EXPECT_EQ(TimeZone("Europe/Berlin").fields(moment + 1), (CalendarFields{2024, 3, 31, 3, 0, 0}));
    EXPECT_EQ(TimeZone("America/New_York").fields(moment), (CalendarFields{2024, 3, 30, 20, 59, 59}));
    EXPECT_EQ(TimeZone("UTC").fields(utcMoment(1969, 12, 31, 23, 59, 59)),
              (CalendarFields{1969, 12, 31, 23, 59, 59}));
    // The constructor accepts an unknown name and acts as offset 0; named() below refuses it.
    EXPECT_EQ(TimeZone("No/Such_Zone").offsetSeconds(moment), 0);
}

TEST(TimeZoneTest, NamedRefusesUnknownIdentifiers) {
    ASSERT_TRUE(TimeZone::named("Europe/Berlin").has_value());
    EXPECT_EQ(TimeZone::named("Europe/Berlin")->identifier(), "Europe/Berlin");
    EXPECT_EQ(TimeZone::named("UTC"), TimeZone::utc());
    for (const std::string_view unknown : {"Nowhere/City", "", "Etc/Unknown", "Europe/Berlin\n"}) {
        SCOPED_TRACE(unknown);
        EXPECT_FALSE(TimeZone::named(unknown).has_value());
    }
}

TEST(TimeZoneTest, FindsTheStartOfADay) {
    EXPECT_EQ(TimeZone("UTC").startOfDay(2024, 2, 29), utcMoment(2024, 2, 29));
    EXPECT_EQ(TimeZone("Europe/Berlin").startOfDay(2024, 7, 1), utcMoment(2024, 6, 30, 22));
    // The offset is the one in force at midnight, still one hour here, although the clocks change
    // later that day.
    EXPECT_EQ(TimeZone("Europe/Berlin").startOfDay(2024, 3, 31), utcMoment(2024, 3, 30, 23));
    EXPECT_EQ(TimeZone("America/New_York").startOfDay(2024, 11, 3), utcMoment(2024, 11, 3, 4));
    EXPECT_EQ(daysFromCivil(1970, 1, 1), 0);
    // 10,957 days to 2000-01-01, then 31 for January and 29 for the leap February.
    EXPECT_EQ(daysFromCivil(2000, 3, 1), 11'017);
    // Month 13 carries over into January of the next year.
    EXPECT_EQ(daysFromCivil(2024, 13, 1), daysFromCivil(2025, 1, 1));
}
}  // namespace
}  // namespace workbook
