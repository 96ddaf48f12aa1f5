/*
 * Turns raw stored numbers into seconds since 2001, with the public functions handling absent and
 * zero values before one shared helper checks and scales the rest.
 */
#include "messages/database/AppleTimestamp.h"

#include <cmath>

namespace pelliton::AppleTimestamp {
namespace {
constexpr double nanosecondThreshold = 1e11;

std::optional<double> dateFromSecondsOrNanoseconds(double value) {
    // NaN must go here: both range comparisons below are false for it, so it would be returned as
    // a date.
    if (!std::isfinite(value)) return std::nullopt;
    // 700000000000000000 becomes 700000000 seconds; the threshold lies far above the latest
    // accepted date, so no valid count of seconds is divided.
    const double seconds = std::fabs(value) > nanosecondThreshold ? value / 1e9 : value;
    const auto [lowest, highest] = validRange();
    if (seconds < lowest || seconds > highest) return std::nullopt;
    return seconds;
}
}  // namespace

std::optional<double> dateFromReal(std::optional<double> value) {
    if (!value || *value == 0) return std::nullopt;
    return dateFromSecondsOrNanoseconds(*value);
}

std::optional<double> dateFromRealAllowingZero(std::optional<double> value) {
    if (!value) return std::nullopt;
    return dateFromSecondsOrNanoseconds(*value);
}

std::optional<double> dateFromInteger(std::optional<std::int64_t> value) {
    if (!value || *value == 0) return std::nullopt;
    return dateFromSecondsOrNanoseconds(static_cast<double>(*value));
}
}  // namespace pelliton::AppleTimestamp
