#pragma once

#include <array>
#include <string_view>

#include "platform/Enum.h"

namespace pelliton {
/// Whether a call came in, went out or was missed.
enum class CallDirection { incoming, outgoing, missed };

[[nodiscard]] std::string_view rawValue(CallDirection direction);
}  // namespace pelliton

template <>
inline constexpr std::array platform::allCases<pelliton::CallDirection>{
    pelliton::CallDirection::incoming, pelliton::CallDirection::outgoing, pelliton::CallDirection::missed};
