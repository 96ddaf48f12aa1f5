#pragma once

#include <string_view>

#include "app/model/FileStatus.h"

namespace mirovan {
/// What the status badge shows for a display status. The loading badge has no symbol: a mini
/// spinner stands in its place.
struct BadgeContent {
    enum class Tint { green, red, orange, secondary };
    std::string_view symbol{};  // empty for loading
    std::string_view title{};
    Tint tint = Tint::secondary;
    friend bool operator==(const BadgeContent&, const BadgeContent&) = default;
};

[[nodiscard]] BadgeContent badgeContent(FileStatus status);
}  // namespace mirovan
