/*
 * Converts between moments and calendar dates in a zone, asking ICU for the zone's offset and
 * doing the date arithmetic itself in integers. fields() adds the offset to the Unix seconds,
 * splits the sum into days and seconds of the day, and turns the days into a date. startOfDay()
 * goes the other way through daysFromCivil and then checks its answer with fields(). Both
 * directions count years from March, which puts the leap day last.
 */
#include "workbook/TimeZone.h"

#include <cmath>

#include <unicode/timezone.h>
#include <unicode/ucal.h>
#include <unicode/unistr.h>

namespace workbook {
namespace {
// C++ division rounds towards zero, which is wrong before 1970: second -1 would fall on day 0,
// while here it falls on day -1, leaving 86,399 as the second of the day.
std::int64_t floorDivide(std::int64_t value, std::int64_t divisor) {
    const std::int64_t quotient = value / divisor;
    return (value % divisor != 0 && ((value < 0) != (divisor < 0))) ? quotient - 1 : quotient;
}

// Howard Hinnant's civil_from_days.
void civilFromDays(std::int64_t days, std::int64_t& year, int& month, int& day) {
    // Moves day 0 to 1 March of year 0. For 1970-01-01 the sum is 719,468: era 4, day of era
    // 135,080, year of era 369, day of year 306, which comes out as month 1, day 1 and year 369 +
    // 1600 + 1.
    days += 719'468;
    const std::int64_t era = floorDivide(days, 146'097);
    const std::int64_t dayOfEra = days - era * 146'097;
    // Takes out the leap days before dividing by 365. The last term keeps day 146,096, the leap
    // day that ends an era, in year 399 instead of 400.
    const std::int64_t yearOfEra =
        (dayOfEra - dayOfEra / 1460 + dayOfEra / 36'524 - dayOfEra / 146'096) / 365;
    const std::int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const std::int64_t shiftedMonth = (5 * dayOfYear + 2) / 153;
    day = static_cast<int>(dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    month = static_cast<int>(shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    // January and February close the March-based year, so their calendar year is one higher.
    year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);
}

std::int64_t unixSeconds(double moment) {
    const double seconds = std::floor(moment) + static_cast<double>(unixSecondsAt2001);
    // Far beyond any calendar a workbook can show; clamping keeps the integer arithmetic defined.
    constexpr double limit = 1e15;
    // Written as a negation so that NaN, which fails every comparison, is clamped here and never
    // reaches the cast.
    if (!(seconds > -limit)) return static_cast<std::int64_t>(-limit);
    if (seconds > limit) return static_cast<std::int64_t>(limit);
    return static_cast<std::int64_t>(seconds);
}
}  // namespace

std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day) {
    // Carries months outside 1 to 12 into the year: month 13 of 2023 becomes January 2024, and
    // month 0 becomes December of the year before. The day is added at the end, so day 0 is the
    // last day of the previous month.
    year += floorDivide(month - 1, 12);
    month = month - 1 - floorDivide(month - 1, 12) * 12 + 1;
    year -= month <= 2 ? 1 : 0;
    const std::int64_t era = floorDivide(year, 400);
    const std::int64_t yearOfEra = year - era * 400;
    const std::int64_t dayOfYear = (153 * (month > 2 ? month - 3 : month + 9) + 2) / 5;
    const std::int64_t dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146'097 + dayOfEra - 719'468 + (day - 1);
}

TimeZone::TimeZone(std::string_view identifier)
    : m_identifier(identifier),
      m_zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
          icu::StringPiece(identifier.data(), static_cast<int32_t>(identifier.size()))))) {
    // ICU answers an unknown identifier with "Etc/Unknown", which behaves as UTC.
}

// The constructor accepts any identifier, so an unknown one is recognised by the ID of the zone
// ICU gave back.
std::optional<TimeZone> TimeZone::named(std::string_view identifier) {
    TimeZone zone(identifier);
    icu::UnicodeString found;
    zone.m_zone->getID(found);
    if (found == icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID)) return std::nullopt;
    return zone;
}

// A moment that is not finite, or a failure in ICU, counts as offset 0.
std::int64_t TimeZone::offsetSeconds(double moment) const {
    if (!std::isfinite(moment)) return 0;
    std::int32_t raw = 0;
    std::int32_t daylight = 0;
    UErrorCode status = U_ZERO_ERROR;
    const double milliseconds = static_cast<double>(unixSeconds(moment)) * 1000.0;
    m_zone->getOffset(milliseconds, /*local=*/false, raw, daylight, status);
    if (U_FAILURE(status)) return 0;
    // ICU gives both parts in milliseconds: 3,600,000 standard and 3,600,000 daylight make 7200
    // seconds.
    return (static_cast<std::int64_t>(raw) + daylight) / 1000;
}

CalendarFields TimeZone::fields(double moment) const {
    // In UTC, moment -1 gives 978,307,199, which reads as 2000-12-31 23:59:59.
    const std::int64_t local = unixSeconds(moment) + offsetSeconds(moment);
    const std::int64_t days = floorDivide(local, 86'400);
    const std::int64_t secondOfDay = local - days * 86'400;
    CalendarFields fields;
    civilFromDays(days, fields.year, fields.month, fields.day);
    fields.hour = static_cast<int>(secondOfDay / 3600);
    fields.minute = static_cast<int>(secondOfDay / 60 % 60);
    fields.second = static_cast<int>(secondOfDay % 60);
    return fields;
}

double TimeZone::startOfDay(std::int64_t year, int month, int day) const {
    const std::int64_t localMidnight = daysFromCivil(year, month, day) * 86'400;
    // The offset at local midnight: take the offset near that moment, then correct once for a
    // transition between the guess and the answer.
    const double guess = static_cast<double>(localMidnight - unixSecondsAt2001);
    std::int64_t offset = offsetSeconds(guess);
    offset = offsetSeconds(guess - static_cast<double>(offset));
    const auto moment = [&](std::int64_t unixSeconds) {
        return static_cast<double>(unixSeconds - unixSecondsAt2001);
    };
    // Reads the moment back through fields() and compares whole days, so the hour shown doesn't
    // matter.
    const auto beforeTheDay = [&](std::int64_t unixSeconds) {
        const CalendarFields local = fields(moment(unixSeconds));
        return daysFromCivil(local.year, local.month, local.day) * 86'400 < localMidnight;
    };
    std::int64_t start = localMidnight - offset;
    if (!beforeTheDay(start)) return moment(start);
    // Midnight does not exist when the clock jumps forward from 00:00 (São Paulo, Santiago): the
    // day then begins at the first instant that reads as it, the jump itself.
    std::int64_t after = start + 86'400;
    // Halves the gap while `start` reads as an earlier day and `after` does not. One day shrinks
    // to one second in about 17 steps, and `after` is then the first second of the day.
    while (after - start > 1) {
        const std::int64_t middle = start + (after - start) / 2;
        (beforeTheDay(middle) ? start : after) = middle;
    }
    return moment(after);
}
}  // namespace workbook
