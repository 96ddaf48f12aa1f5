#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace platform {
/// The parts in order with `separator` between each two; empty for no parts.
[[nodiscard]] inline std::string joined(std::span<const std::string> parts, std::string_view separator) {
    std::string text;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (index > 0) text += separator;
        text += parts[index];
    }
    return text;
}
}  // namespace platform
