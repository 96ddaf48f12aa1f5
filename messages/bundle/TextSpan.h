#pragma once

#include <cstdint>

#include "platform/HashAll.h"

namespace pelliton {
/// A piece of a text as (location, length) in UTF-16 code units.
struct TextSpan {
    std::int64_t location = 0;
    std::int64_t length = 0;
    [[nodiscard]] std::int64_t end() const noexcept { return location + length; }
    friend bool operator==(const TextSpan&, const TextSpan&) = default;
};
}  // namespace pelliton

template <>
struct std::hash<pelliton::TextSpan> {
    std::size_t operator()(const pelliton::TextSpan& span) const noexcept {
        return platform::hashAll(span.location, span.length);
    }
};
