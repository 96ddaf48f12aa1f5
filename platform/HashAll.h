/*
 * Folds the hash of each argument into one running seed. Overloads pick the way a value is hashed:
 * optionals and vectors are unwrapped first, and their contents end in std::hash.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <type_traits>
#include <vector>

namespace platform {
namespace detail {
// The shifted copies of the old seed make order count, and the added constant lets even a zero
// value change a zero seed.
inline void hashCombine(std::size_t& seed, std::size_t value) {
    seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

template <class T>
std::size_t hashOne(const T& value);

template <class T>
std::size_t hashValue(const T& value) {
    if constexpr (std::is_floating_point_v<T>) {
        // -0.0 == 0.0, so both must hash alike.
        return std::hash<T>{}(value == T{} ? T{} : value);
    } else if constexpr (std::is_enum_v<T>) {
        return std::hash<std::underlying_type_t<T>>{}(static_cast<std::underlying_type_t<T>>(value));
    } else {
        return std::hash<T>{}(value);
    }
}

template <class T>
std::size_t hashOne(const T& value) {
    return hashValue(value);
}

template <class T>
std::size_t hashOne(const std::optional<T>& value) {
    // The added 1 keeps an optional holding a value that hashes to 0 (giving 1) apart from an
    // empty one (0).
    return value ? hashOne(*value) + 1 : 0;
}

template <class T>
std::size_t hashOne(const std::vector<T>& values) {
    // Starting from the length makes it part of the hash; an empty vector gives 0.
    std::size_t seed = values.size();
    for (const auto& value : values) hashCombine(seed, hashOne(value));
    return seed;
}
}  // namespace detail

/// One hash over every argument, in order; optionals and vectors are hashed element by element.
template <class... Values>
[[nodiscard]] std::size_t hashAll(const Values&... values) {
    std::size_t seed = 0;
    (detail::hashCombine(seed, detail::hashOne(values)), ...);
    return seed;
}
}  // namespace platform
