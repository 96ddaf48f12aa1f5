#pragma once

#include <cstdint>
#include <functional>

#include "platform/Fatal.h"
#include "platform/HashAll.h"

namespace pelliton {
/// The signed 64-bit integers from `lowerBound` (included) to `upperBound` (excluded).
class HalfOpenRange {
public:
    /// A lower bound above the upper bound is a programming error.
    constexpr HalfOpenRange(std::int64_t lowerBound, std::int64_t upperBound)
        : m_lowerBound(lowerBound), m_upperBound(upperBound) {
        if (lowerBound > upperBound) platform::fatal("half-open range: lower bound above upper bound");
    }

    [[nodiscard]] constexpr std::int64_t lowerBound() const noexcept { return m_lowerBound; }
    [[nodiscard]] constexpr std::int64_t upperBound() const noexcept { return m_upperBound; }

    friend bool operator==(const HalfOpenRange&, const HalfOpenRange&) = default;

private:
    std::int64_t m_lowerBound{};
    std::int64_t m_upperBound{};
};
}  // namespace pelliton

template <>
struct std::hash<pelliton::HalfOpenRange> {
    std::size_t operator()(const pelliton::HalfOpenRange& range) const noexcept {
        return platform::hashAll(range.lowerBound(), range.upperBound());
    }
};
