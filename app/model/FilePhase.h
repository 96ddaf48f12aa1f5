/*
 * Defines the phases of a queued file and lists them, in declaration order, in a specialization of
 * platform::allCases.
 */
#pragma once

#include <array>
#include <string_view>

#include "platform/Enum.h"

namespace mirovan {
/// Where an added file stands in the conversion queue.
enum class FilePhase { queued, running, done, failed, cancelled };

[[nodiscard]] std::string_view rawValue(FilePhase phase);
}  // namespace mirovan

// The list is written by hand: a new enumerator has to be added here and to the switch in
// rawValue.
template <>
inline constexpr std::array platform::allCases<mirovan::FilePhase>{mirovan::FilePhase::queued,
                                                                   mirovan::FilePhase::running,
                                                                   mirovan::FilePhase::done,
                                                                   mirovan::FilePhase::failed,
                                                                   mirovan::FilePhase::cancelled};
