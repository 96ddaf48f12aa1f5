#pragma once

#include <cstdint>
#include <optional>
#include <utility>

namespace pelliton {
/// Apple's stored points in time: seconds or nanoseconds since 2001-01-01 00:00:00 UTC.
/// A date is seconds since that moment.
namespace AppleTimestamp {
/// The earliest and latest accepted dates, both included: 1970-01-01 and 2102-01-02 00:00 UTC.
[[nodiscard]] constexpr std::pair<double, double> validRange() { return {-978307200.0, 3187296000.0}; }

/// The date of a raw value (nanoseconds when its magnitude exceeds 1e11); nothing for an
/// absent, zero, non-finite or out-of-range value.
[[nodiscard]] std::optional<double> dateFromReal(std::optional<double> value);
/// As `dateFromReal`, but zero gives the reference date itself.
[[nodiscard]] std::optional<double> dateFromRealAllowingZero(std::optional<double> value);
/// As `dateFromReal` for an integer column.
[[nodiscard]] std::optional<double> dateFromInteger(std::optional<std::int64_t> value);
}  // namespace AppleTimestamp
}  // namespace pelliton
