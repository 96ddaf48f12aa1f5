/*
 * Checks the replaceable process clock and the calendar dates a clock derives from its seconds,
 * which count from the start of 2001 UTC. Fixed clocks make the results repeatable, and ICU's
 * default time zone decides which day an instant falls on.
 */
#include "platform/Clock.h"

#include <cstdlib>
#include <string>
#include <tuple>

#include <gtest/gtest.h>
#include <unicode/timezone.h>

using namespace platform;

namespace {
/// Sets ICU's default time zone for the scope.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char* id) : m_previous(icu::TimeZone::createDefault()) {
        // adoptDefault takes ownership of the zone, so nothing here deletes it; the destructor
        // hands the saved zone back the same way.
        icu::TimeZone::adoptDefault(icu::TimeZone::createTimeZone(id));
    }
    ~ScopedTimeZone() { icu::TimeZone::adoptDefault(m_previous); }

private:
    icu::TimeZone* m_previous;
};
}  // namespace

TEST(ClockTest, ScopedClockReplacesAndRestoresTheProcessClock) {
    const double before = platform::clock().now();
    EXPECT_GT(before, 700'000'000.0);  // after 2023
    {
        const FixedClock fixed(1'000'000.0);  // mid-January 2001
        const ScopedClock scope(fixed);
        EXPECT_EQ(platform::clock().now(), 1e6);
        EXPECT_EQ(platform::clock().currentYear(), 2001);
    }
    EXPECT_GE(platform::clock().now(), before);
}

TEST(ClockTest, CurrentYearFollowsTheDefaultTimeZone) {
    // 2024-12-31 23:30 UTC: still 2024 in New York, already 2025 in Tokyo.
    const FixedClock newYearsEve(757'380'600.0);
    {
        const ScopedTimeZone zone("America/New_York");
        EXPECT_EQ(newYearsEve.currentYear(), 2024);
        const CalendarDay today = newYearsEve.today();
        EXPECT_EQ(std::tuple(today.year, today.month, today.day), std::tuple(2024, 12, 31));
    }
    {
        const ScopedTimeZone zone("Asia/Tokyo");
        EXPECT_EQ(newYearsEve.currentYear(), 2025);
        const CalendarDay today = newYearsEve.today();
        EXPECT_EQ(std::tuple(today.year, today.month, today.day), std::tuple(2025, 1, 1));
    }
}
