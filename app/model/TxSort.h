/*
 * Defines the sort orders, their text form and their list in platform::allCases, which a new order
 * must be added to by hand.
 */
#pragma once

#include <array>
#include <string_view>

#include "platform/Enum.h"

namespace mirovan {
/// The order of the transactions list.
enum class TxSort { statement, dateAscending, dateDescending };

[[nodiscard]] std::string_view rawValue(TxSort sort);
}  // namespace mirovan

template <>
inline constexpr std::array platform::allCases<mirovan::TxSort>{
    mirovan::TxSort::statement, mirovan::TxSort::dateAscending, mirovan::TxSort::dateDescending};
