#pragma once

#include <array>
#include <string_view>

#include "platform/Enum.h"

namespace pelliton {
/// Which kind of source messages were read from.
enum class SourceKind { iPhoneBackup, macMessages };

[[nodiscard]] std::string_view rawValue(SourceKind kind);
}  // namespace pelliton

template <>
inline constexpr std::array platform::allCases<pelliton::SourceKind>{pelliton::SourceKind::iPhoneBackup,
                                                                     pelliton::SourceKind::macMessages};
