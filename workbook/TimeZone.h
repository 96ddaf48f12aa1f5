#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class TimeZone;
U_NAMESPACE_END

namespace workbook {
/// Calendar fields of a moment in one zone (Gregorian, proleptic).
struct CalendarFields {
    std::int64_t year = 0;
    int month = 0;  // 1 to 12
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
    friend bool operator==(const CalendarFields&, const CalendarFields&) = default;
};

/// A time zone of the IANA database (through ICU); cheap to copy and safe to share between
/// threads. Moments are seconds since 2001-01-01 00:00 UTC.
class TimeZone {
public:
    TimeZone() : TimeZone("UTC") {}
    /// An unknown identifier gives UTC.
    explicit TimeZone(std::string_view identifier);
    [[nodiscard]] static TimeZone utc() { return TimeZone("UTC"); }
    /// The zone with this identifier; no value for an identifier the zone database does not know.
    [[nodiscard]] static std::optional<TimeZone> named(std::string_view identifier);
    [[nodiscard]] const std::string& identifier() const noexcept { return m_identifier; }
    /// Seconds the zone is ahead of UTC at `moment`, daylight saving included.
    [[nodiscard]] std::int64_t offsetSeconds(double moment) const;
    /// The calendar fields of `moment` in this zone; fractions of a second are cut off downwards.
    [[nodiscard]] CalendarFields fields(double moment) const;
    /// The moment at which the given day begins (00:00:00) in this zone.
    [[nodiscard]] double startOfDay(std::int64_t year, int month, int day) const;

    friend bool operator==(const TimeZone& left, const TimeZone& right) {
        return left.m_identifier == right.m_identifier;
    }

private:
    std::string m_identifier;
    std::shared_ptr<const icu::TimeZone> m_zone;
};

/// Seconds between 1970-01-01 and 2001-01-01, both 00:00 UTC.
inline constexpr std::int64_t unixSecondsAt2001 = 978'307'200;
/// Days since 1970-01-01 of a proleptic Gregorian date (months and days may be out of range).
[[nodiscard]] std::int64_t daysFromCivil(std::int64_t year, std::int64_t month, std::int64_t day);
}  // namespace workbook

template <>
struct std::hash<workbook::TimeZone> {
    std::size_t operator()(const workbook::TimeZone& zone) const noexcept {
        return std::hash<std::string>{}(zone.identifier());
    }
};
