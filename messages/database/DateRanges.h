#pragma once

#include <cstdint>
#include <optional>

#include "messages/records/Date.h"
#include "platform/HashAll.h"
#include "workbook/TimeZone.h"

namespace pelliton {
/// A calendar day: only year, month and day are used, each may be absent.
struct DayComponents {
    std::optional<std::int64_t> year{};
    std::optional<int> month{};
    std::optional<int> day{};
    friend bool operator==(const DayComponents&, const DayComponents&) = default;
};

/// A closed range of instants, lower bound first.
struct DateRange {
    Date lowerBound = 0;
    Date upperBound = 0;
    friend bool operator==(const DateRange&, const DateRange&) = default;
};

/// Whole calendar days (Gregorian, in a given zone) as closed ranges of instants, for date
/// filters. A non-finite date counts as 1970-01-01 00:00 UTC.
namespace DateRanges {
/// 1970-01-01 00:00:00 UTC, the answer when a day has no date.
inline constexpr Date fallbackDate = -static_cast<Date>(workbook::unixSecondsAt2001);

[[nodiscard]] DayComponents dayComponents(Date date, const workbook::TimeZone& zone);
/// 12:00 of the day in `zone`; `fallbackDate` when a component is absent or out of reach.
[[nodiscard]] Date noonOfDay(const DayComponents& components, const workbook::TimeZone& zone);
/// 12:00, in `target`, of the day on which `date` falls in `source`.
[[nodiscard]] Date sameDay(Date date, const workbook::TimeZone& source, const workbook::TimeZone& target);
/// From the start of the earlier date's day to just below the start of the day after the
/// later date's day (one unit in the last place), in either order.
[[nodiscard]] DateRange wholeDays(Date a, Date b, const workbook::TimeZone& zone);
/// The days on which `a` and `b` fall in `source`, covered whole in `target`.
[[nodiscard]] DateRange range(Date a, Date b, const workbook::TimeZone& source,
                              const workbook::TimeZone& target);
[[nodiscard]] DateRange rangeOfComponents(const DayComponents& a, const DayComponents& b,
                                          const workbook::TimeZone& zone);
}  // namespace DateRanges
}  // namespace pelliton

template <>
struct std::hash<pelliton::DayComponents> {
    std::size_t operator()(const pelliton::DayComponents& day) const noexcept {
        return platform::hashAll(day.year, day.month, day.day);
    }
};

template <>
struct std::hash<pelliton::DateRange> {
    std::size_t operator()(const pelliton::DateRange& range) const noexcept {
        return platform::hashAll(range.lowerBound, range.upperBound);
    }
};
