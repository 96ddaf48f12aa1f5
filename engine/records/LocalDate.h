/*
 * Holds a date as three plain integers that can be compared, hashed, printed and stored as JSON.
 * Nothing restricts the numbers on construction: the default 0-0-0 is a legal object that
 * isValid() rejects.
 */
#pragma once

#include <compare>
#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/HashAll.h"

namespace mirovan {
/// A calendar date without time zone.
struct LocalDate {
    // The defaulted <=> compares the fields in declaration order, so year, month, day must stay in
    // this order for dates to sort by time: 2024-01-31 comes before 2024-02-01.
    std::int64_t year = 0;
    std::int64_t month = 0;
    std::int64_t day = 0;

    /// A real day between 1900-01-01 and 2200-12-31.
    [[nodiscard]] static bool isValid(std::int64_t year, std::int64_t month, std::int64_t day);
    [[nodiscard]] bool isValid() const { return isValid(year, month, day); }
    /// "YYYY-MM-DD".
    [[nodiscard]] std::string isoText() const;

    friend bool operator==(const LocalDate&, const LocalDate&) = default;
    friend auto operator<=>(const LocalDate&, const LocalDate&) = default;
};

void to_json(nlohmann::json& json, const LocalDate& value);
void from_json(const nlohmann::json& json, LocalDate& value);
}  // namespace mirovan

template <>
struct std::hash<mirovan::LocalDate> {
    std::size_t operator()(const mirovan::LocalDate& date) const noexcept {
        return platform::hashAll(date.year, date.month, date.day);
    }
};
