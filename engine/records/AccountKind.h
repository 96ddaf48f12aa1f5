#pragma once

#include <array>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "platform/Enum.h"

namespace mirovan {
/// The kind of account a statement belongs to.
enum class AccountKind { checking, savings, creditCard };

[[nodiscard]] std::string_view rawValue(AccountKind kind);
/// Coded as its raw value.
void to_json(nlohmann::json& json, AccountKind value);
void from_json(const nlohmann::json& json, AccountKind& value);
}  // namespace mirovan

template <>
inline constexpr std::array platform::allCases<mirovan::AccountKind>{
    mirovan::AccountKind::checking, mirovan::AccountKind::savings, mirovan::AccountKind::creditCard};
