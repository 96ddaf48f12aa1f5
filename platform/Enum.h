#pragma once

#include <array>
#include <optional>
#include <string_view>

namespace platform {
/// Every case of an enumeration, in declaration order; each enumeration specialises it
/// beside its `rawValue()` overload.
template <class E>
inline constexpr std::array<E, 0> allCases{};

/// The case whose raw value is `text`, or no value for unknown text.
template <class E>
[[nodiscard]] std::optional<E> fromRaw(std::string_view text) {
    for (const E value : allCases<E>) {
        if (rawValue(value) == text) return value;
    }
    return std::nullopt;
}
}  // namespace platform
