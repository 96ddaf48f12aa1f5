#pragma once

#include <array>
#include <string_view>

#include "platform/Enum.h"

namespace mirovan {
/// The CR/DR marker written beside an amount.
enum class AmountMarker { credit, debit };

[[nodiscard]] std::string_view rawValue(AmountMarker marker);
}  // namespace mirovan

template <>
inline constexpr std::array platform::allCases<mirovan::AmountMarker>{mirovan::AmountMarker::credit,
                                                                      mirovan::AmountMarker::debit};
