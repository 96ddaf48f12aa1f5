#pragma once

#include <array>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "platform/Enum.h"

namespace mirovan {
/// The CR/DR marker written beside an amount.
enum class AmountMarker { credit, debit };

[[nodiscard]] std::string_view rawValue(AmountMarker marker);
/// Coded as its raw value.
void to_json(nlohmann::json& json, AmountMarker value);
void from_json(const nlohmann::json& json, AmountMarker& value);
}  // namespace mirovan

template <>
inline constexpr std::array platform::allCases<mirovan::AmountMarker>{mirovan::AmountMarker::credit,
                                                                      mirovan::AmountMarker::debit};
