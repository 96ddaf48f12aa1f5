#pragma once

#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "messages/records/Date.h"
#include "platform/Unicode.h"

/// Small rules shared by the merges: text keys, NaN-safe date orders and roundings.
namespace pelliton::MergeSupport {
/// The key under which canonically equivalent texts are equal.
[[nodiscard]] inline std::string textKey(std::string_view text) { return platform::Unicode::nfc(text); }

/// A strict weak order on dates that also holds with NaN, which sorts before every other date.
[[nodiscard]] inline bool dateBefore(Date a, Date b) {
    if (std::isnan(a)) return !std::isnan(b);
    if (std::isnan(b)) return false;
    return a < b;
}

/// As `dateBefore`, a missing date counting as the distant past (before NaN too).
[[nodiscard]] inline bool optionalDateBefore(const std::optional<Date>& a, const std::optional<Date>& b) {
    if (!a) return b.has_value();
    if (!b) return false;
    return dateBefore(*a, *b);
}

/// The value rounded to a whole number (halves away from zero) and written as a decimal integer
/// without a cast, so that no value is out of range; "nan", "inf" or "-inf" when not finite.
[[nodiscard]] std::string roundedIntegerText(double value);

/// The shortest round-trip decimal of `value`, never in exponent form, with ".0" on whole
/// numbers; "nan", "inf" or "-inf" when not finite.
[[nodiscard]] std::string shortestDecimalText(double value);
}  // namespace pelliton::MergeSupport
