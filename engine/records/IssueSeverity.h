#pragma once

#include <array>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "platform/Enum.h"

namespace mirovan {
/// How serious an issue is; ordered info < warning < error.
enum class IssueSeverity { info, warning, error };

[[nodiscard]] std::string_view rawValue(IssueSeverity severity);
/// Coded as its raw value.
void to_json(nlohmann::json& json, IssueSeverity value);
void from_json(const nlohmann::json& json, IssueSeverity& value);
}  // namespace mirovan

template <>
inline constexpr std::array platform::allCases<mirovan::IssueSeverity>{
    mirovan::IssueSeverity::info, mirovan::IssueSeverity::warning, mirovan::IssueSeverity::error};
