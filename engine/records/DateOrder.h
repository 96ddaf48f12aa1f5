#pragma once

#include <array>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "platform/Enum.h"

namespace mirovan {
/// The order of day, month and year in a numeric date.
enum class DateOrder { dmy, mdy, ymd };

[[nodiscard]] std::string_view rawValue(DateOrder order);
/// Coded as its raw value.
void to_json(nlohmann::json& json, DateOrder value);
void from_json(const nlohmann::json& json, DateOrder& value);
}  // namespace mirovan

template <>
inline constexpr std::array platform::allCases<mirovan::DateOrder>{
    mirovan::DateOrder::dmy, mirovan::DateOrder::mdy, mirovan::DateOrder::ymd};
