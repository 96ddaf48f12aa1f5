#pragma once

#include <array>
#include <string_view>

#include "platform/Enum.h"

namespace pelliton {
/// What the last refresh found: access granted, access refused, or no source at all.
enum class AccessStatus { granted, needsFullDiskAccess, nothingFound };

[[nodiscard]] constexpr std::string_view rawValue(AccessStatus status) {
    switch (status) {
        case AccessStatus::granted: return "granted";
        case AccessStatus::needsFullDiskAccess: return "needsFullDiskAccess";
        case AccessStatus::nothingFound: return "nothingFound";
    }
    return {};
}
}  // namespace pelliton

template <>
inline constexpr std::array platform::allCases<pelliton::AccessStatus>{
    pelliton::AccessStatus::granted,
    pelliton::AccessStatus::needsFullDiskAccess,
    pelliton::AccessStatus::nothingFound};
