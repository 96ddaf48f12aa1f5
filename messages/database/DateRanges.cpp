/*
 * Turns dates or day components into closed ranges that cover whole calendar days in a zone. Days
 * travel between zones as year, month and day, and become instants again at local noon. Every
 * range is finally built by `wholeDays`, which widens two instants to the edges of their days.
 */
#include "messages/database/DateRanges.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace pelliton::DateRanges {
namespace {
/// Years the zone arithmetic handles exactly; beyond them a day has no date.
constexpr std::int64_t yearLimit = 10'000'000;

Date finite(Date date) { return std::isfinite(date) ? date : fallbackDate; }

/// The instant at which the local clock of `zone` reads `localSeconds` (since 1970), taking the
/// offset near that instant and correcting once for a transition in between.
Date instantOfLocal(std::int64_t localSeconds, const workbook::TimeZone& zone) {
    const double guess = static_cast<double>(localSeconds - workbook::unixSecondsAt2001);
    std::int64_t offset = zone.offsetSeconds(guess);
    // With an offset of -18000, local noon is first taken as 12:00 UTC, then looked up again at
    // 17:00 UTC, the real instant.
    offset = zone.offsetSeconds(guess - static_cast<double>(offset));
    return static_cast<double>(localSeconds - offset - workbook::unixSecondsAt2001);
}

Date startOfDayContaining(Date date, const workbook::TimeZone& zone, int addedDays) {
    const workbook::CalendarFields fields = zone.fields(date);
    // The day may run past its month, as 31 + 1 = 32, so `startOfDay` has to carry it into the
    // next month.
    return zone.startOfDay(fields.year, fields.month, fields.day + addedDays);
}
}  // namespace

DayComponents dayComponents(Date date, const workbook::TimeZone& zone) {
    const workbook::CalendarFields fields = zone.fields(finite(date));
    return {fields.year, fields.month, fields.day};
}

Date noonOfDay(const DayComponents& components, const workbook::TimeZone& zone) {
    if (!components.year || !components.month || !components.day) return fallbackDate;
    // Checked before the day count is computed, which keeps the multiplication by 86,400 far from
    // overflow.
    if (*components.year > yearLimit || *components.year < -yearLimit) return fallbackDate;
    const std::int64_t days = workbook::daysFromCivil(*components.year, *components.month, *components.day);
    return instantOfLocal(days * 86'400 + 12 * 3600, zone);
}

Date sameDay(Date date, const workbook::TimeZone& source, const workbook::TimeZone& target) {
    return noonOfDay(dayComponents(date, source), target);
}

DateRange wholeDays(Date a, Date b, const workbook::TimeZone& zone) {
    // Both dates are made finite first, because a NaN would make the result of `min` and `max`
    // depend on argument order.
    const Date earlier = std::min(finite(a), finite(b));
    const Date later = std::max(finite(a), finite(b));
    const Date lower = startOfDayContaining(earlier, zone, 0);
    const Date next = startOfDayContaining(later, zone, 1);
    // The range includes its upper bound, so it must stop just short of the next midnight or a
    // message at that instant would match.
    const Date upper = std::nextafter(next, -std::numeric_limits<Date>::infinity());
    return {lower, std::max(lower, upper)};
}

DateRange range(Date a, Date b, const workbook::TimeZone& source, const workbook::TimeZone& target) {
    // 23:00 on 10 March at UTC-5 is already 11 March in UTC, yet with UTC as `target` the range
    // covers 10 March.
    return wholeDays(sameDay(a, source, target), sameDay(b, source, target), target);
}

DateRange rangeOfComponents(const DayComponents& a, const DayComponents& b, const workbook::TimeZone& zone) {
    // A day with a missing component becomes the day that holds `fallbackDate`, which west of UTC
    // is 31 December 1969.
    return wholeDays(noonOfDay(a, zone), noonOfDay(b, zone), zone);
}
}  // namespace pelliton::DateRanges
