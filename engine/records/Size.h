#pragma once

#include <functional>

#include <nlohmann/json_fwd.hpp>

#include "platform/HashAll.h"

namespace mirovan {
/// A width and height in page points.
struct Size {
    double width = 0;
    double height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

/// Coded as [width, height].
void to_json(nlohmann::json& json, const Size& value);
void from_json(const nlohmann::json& json, Size& value);
}  // namespace mirovan

template <>
struct std::hash<mirovan::Size> {
    std::size_t operator()(const mirovan::Size& size) const noexcept {
        return platform::hashAll(size.width, size.height);
    }
};
