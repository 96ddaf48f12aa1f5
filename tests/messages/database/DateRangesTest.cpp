/*
 * Checks how moments and calendar days become closed ranges of whole days in a time zone. A range
 * runs from the first instant of its first day to the last double before the day after, so
 * neighbouring days neither overlap nor leave a gap. The tests cover short days, days without a
 * midnight, moves between zones, and reversed or impossible input.
 */
#include "messages/database/DateRanges.h"

#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <unicode/gregocal.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace pelliton {
namespace {
TEST(DateRangesTest, CoversADaylightSavingDayWhole) {
    const workbook::TimeZone london("Europe/London");
    const Date start = london.startOfDay(2024, 3, 31);
    const Date next = london.startOfDay(2024, 4, 1);
    const DateRange expected{start, std::nextafter(next, 0.0)};
    // 80,000 seconds is 22 h 13 min 20 s, still inside this 23-hour day. Swapping the two moments
    // must not change the range.
    EXPECT_EQ(DateRanges::range(start + 3600, start + 80'000, london, london), expected);
    EXPECT_EQ(DateRanges::range(start + 80'000, start + 3600, london, london), expected);
    EXPECT_EQ(next - start, 23 * 3600.0);
    EXPECT_LT(expected.upperBound, next);
}

// Issue 48: where daylight saving starts at 00:00 midnight does not exist, and the day began an
// hour early, inside the day before. ICU's calendar, asked for 00:00, gives the first instant of
// the date: the first valid one after a skipped midnight, the first of a repeated one.
TEST(DateRangesTest, StartsADayWithoutAMidnightAtItsFirstInstant) {
    for (const char* name : {"America/Sao_Paulo", "America/Santiago", "America/Havana", "Asia/Tehran"}) {
        SCOPED_TRACE(name);
        const workbook::TimeZone zone(name);
        UErrorCode status = U_ZERO_ERROR;
        // The calendar takes ownership of the zone, so nothing here deletes it.
        icu::GregorianCalendar calendar(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(name)),
                                        status);
        ASSERT_TRUE(U_SUCCESS(status));
        calendar.setSkippedWallTimeOption(UCAL_WALLTIME_NEXT_VALID);
        calendar.setRepeatedWallTimeOption(UCAL_WALLTIME_FIRST);  // Havana repeats 00:00–00:59
        int daysWithoutMidnight = 0;
        for (int year = 2000; year <= 2024; ++year) {
            for (int day = 1; day <= 366; ++day) {
                // Clearing resets the time to 00:00 and drops the fields left from the previous
                // day, which could otherwise compete with the day of the year.
                calendar.clear();
                calendar.set(UCAL_YEAR, year);
                calendar.set(UCAL_DAY_OF_YEAR, day);
                // ICU counts milliseconds from 1970, and Date counts seconds from 2001.
                const double expected = calendar.getTime(status) / 1000.0 - workbook::unixSecondsAt2001;
                const int civilYear = calendar.get(UCAL_YEAR, status);  // day 366 may be next year's
                const int month = calendar.get(UCAL_MONTH, status) + 1;
                const int dayOfMonth = calendar.get(UCAL_DATE, status);
                ASSERT_TRUE(U_SUCCESS(status));
                if (calendar.get(UCAL_HOUR_OF_DAY, status) != 0) ++daysWithoutMidnight;
                const DateRange whole = DateRanges::rangeOfComponents(
                    {civilYear, month, dayOfMonth}, {civilYear, month, dayOfMonth}, zone);
                ASSERT_EQ(whole.lowerBound, expected) << civilYear << "-" << month << "-" << dayOfMonth;
                // One step up from the upper bound must land exactly on the next day's start. The
                // day may be 32 here, so startOfDay has to carry 32 January over to 1 February.
                ASSERT_EQ(std::nextafter(whole.upperBound, HUGE_VAL),
                          zone.startOfDay(civilYear, month, dayOfMonth + 1));
            }
        }
        EXPECT_GT(daysWithoutMidnight, 0);  // the zone does test the case
    }
}

TEST(DateRangesTest, CarriesTheSourceDayIntoTheTargetZone) {
    const workbook::TimeZone utc = workbook::TimeZone::utc();
    const workbook::TimeZone tokyo("Asia/Tokyo");
    // 31 March 20:00 UTC is already 1 April in Tokyo; the range covers 31 March there.
    const Date evening = utc.startOfDay(2024, 3, 31) + 20 * 3600;
    const DateRange covered = DateRanges::range(evening, evening, utc, tokyo);
    EXPECT_EQ(covered.lowerBound, tokyo.startOfDay(2024, 3, 31));
    // sameDay keeps the calendar day of the source zone and gives its noon in the target zone,
    // whereas dayComponents reads the moment itself: 05:00 on 1 April in Tokyo.
    EXPECT_EQ(DateRanges::sameDay(evening, utc, tokyo), tokyo.startOfDay(2024, 3, 31) + 12 * 3600);
    EXPECT_EQ(DateRanges::dayComponents(evening, tokyo), (DayComponents{2024, 4, 1}));
}

TEST(DateRangesTest, BuildsRangesFromCalendarDays) {
    const workbook::TimeZone utc = workbook::TimeZone::utc();
    // The days are given in reverse, and the range still covers 3 to 5 March, ending just before
    // the 6th.
    const DateRange days = DateRanges::rangeOfComponents({2024, 3, 5}, {2024, 3, 3}, utc);
    EXPECT_EQ(days.lowerBound, utc.startOfDay(2024, 3, 3));
    EXPECT_EQ(days.upperBound, std::nextafter(utc.startOfDay(2024, 3, 6), 0.0));
    // A date with an empty month and one with a year far out of range both give the fallback date.
    EXPECT_EQ(DateRanges::noonOfDay({2024, {}, 1}, utc), DateRanges::fallbackDate);
    EXPECT_EQ(DateRanges::noonOfDay({1'000'000'000'000, 1, 1}, utc), DateRanges::fallbackDate);
    // With NaN only the order of the bounds is promised, not their values.
    const DateRange odd = DateRanges::wholeDays(std::numeric_limits<double>::quiet_NaN(), 0, utc);
    EXPECT_LE(odd.lowerBound, odd.upperBound);
}
}  // namespace
}  // namespace pelliton
