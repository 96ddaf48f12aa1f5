#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/records/DateOrder.h"
#include "engine/records/LocalDate.h"
#include "platform/HashAll.h"

/// Reads the date of a statement line, a period heading or a table cell: numeric dates in a
/// given `DateOrder` («15/01/2024», «01/15/24», «15.01.», «20240115»), and dates with a month
/// name in several languages in every order («15. März 2024», «1er janvier 2024», «Mon 15 Jan»),
/// a trailing time of day ignored. Every operation is pure and never throws; text that is no
/// date in the given order gives no value, never a guess.
namespace mirovan::DateParser {
/// A date whose year may be missing.
struct Partial {
    std::optional<std::int64_t> year;  // four digits, two-digit years already expanded
    std::int64_t month = 0;            // 1 to 12
    std::int64_t day = 0;              // 1 to the month's maximum (29 for February without a year)
    friend bool operator==(const Partial&, const Partial&) = default;
};

struct OrderInference {
    DateOrder order = DateOrder::dmy;
    bool ambiguous = false;  // the samples fit both day-first and month-first
    friend bool operator==(const OrderInference&, const OrderInference&) = default;
};

/// Longest text, in characters, that is read as a date.
inline constexpr std::size_t maxCharacters = 40;

/// True for a text of ASCII digits and "/", "." or "-" alone, with at least one of those
/// separators and at most `maxCharacters` long: the commonest date cell, read as it stands.
[[nodiscard]] bool isPlainNumeric(std::string_view text);
/// The date that fills `text`, read in `order` when it is numeric; a year only when one is written.
[[nodiscard]] std::optional<Partial> parsePartial(std::string_view text, DateOrder order);
/// A full date: a missing year is `defaultYear`, else the current year of the process clock.
[[nodiscard]] std::optional<LocalDate> parse(std::string_view text, DateOrder order,
                                             std::optional<std::int64_t> defaultYear = std::nullopt);
/// True for text that reads as a date; a numeric one without a year must end with "." or contain "/".
[[nodiscard]] bool looksLikeDate(std::string_view text);
/// True for a statement period: two dates and nothing else, or a date range, perhaps after a label
/// without digits («1 March 2025 to 31 March 2025», «Statement period: 01.03.2025 - 31.03.2025»).
[[nodiscard]] bool isPeriodLine(std::string_view text);
/// The date order of a column, from the numeric samples that prove one.
[[nodiscard]] OrderInference inferOrder(std::span<const std::string> samples);
/// The one order all the numeric samples can be read in: a day above 12 first or second in some, or
/// a year first in all; none when they read in more than one order, or there are none.
[[nodiscard]] std::optional<DateOrder> provenOrder(std::span<const std::string> samples);
}  // namespace mirovan::DateParser

template <>
struct std::hash<mirovan::DateParser::Partial> {
    std::size_t operator()(const mirovan::DateParser::Partial& date) const noexcept {
        return platform::hashAll(date.year, date.month, date.day);
    }
};
