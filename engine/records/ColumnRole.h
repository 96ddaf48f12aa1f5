/*
 * Defines the roles a table column can have, with their stored texts, their JSON conversion and a
 * list of them all for code that goes through the cases. A role is named in three places that must
 * agree: the enum, the switch in `rawValue` and the list at the end.
 */
#pragma once

#include <array>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "platform/Enum.h"

namespace mirovan {
/// What a table column holds.
enum class ColumnRole { date, valueDate, description, amount, debit, credit, balance, reference, ignore };

// The view points at a string literal, so it stays valid as long as the program runs; it is empty
// for a value outside the enum.
[[nodiscard]] std::string_view rawValue(ColumnRole role);
/// Coded as its raw value.
void to_json(nlohmann::json& json, ColumnRole value);
void from_json(const nlohmann::json& json, ColumnRole& value);
}  // namespace mirovan

// The array takes its length from what is written here, so a role left out still compiles and is
// just missing from the list.
template <>
inline constexpr std::array platform::allCases<mirovan::ColumnRole>{mirovan::ColumnRole::date,
                                                                    mirovan::ColumnRole::valueDate,
                                                                    mirovan::ColumnRole::description,
                                                                    mirovan::ColumnRole::amount,
                                                                    mirovan::ColumnRole::debit,
                                                                    mirovan::ColumnRole::credit,
                                                                    mirovan::ColumnRole::balance,
                                                                    mirovan::ColumnRole::reference,
                                                                    mirovan::ColumnRole::ignore};
