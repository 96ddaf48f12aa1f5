#pragma once

#include <functional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/HashAll.h"

namespace mirovan {
/// The character that separates the decimals of amounts.
struct NumberStyle {
    std::string decimalSeparator = ".";  // one character

    static const NumberStyle point;
    static const NumberStyle comma;

    friend bool operator==(const NumberStyle&, const NumberStyle&) = default;
};

inline const NumberStyle NumberStyle::point{"."};
inline const NumberStyle NumberStyle::comma{","};

/// Coded as {"decimalSeparator": "<one character>"}; an empty text reads as ".".
void to_json(nlohmann::json& json, const NumberStyle& value);
void from_json(const nlohmann::json& json, NumberStyle& value);
}  // namespace mirovan

template <>
struct std::hash<mirovan::NumberStyle> {
    std::size_t operator()(const mirovan::NumberStyle& style) const noexcept {
        return platform::hashAll(style.decimalSeparator);
    }
};
