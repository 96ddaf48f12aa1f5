#pragma once

#include <algorithm>
#include <functional>

#include <nlohmann/json_fwd.hpp>

#include "platform/HashAll.h"

namespace mirovan {
/// A rectangle in page points, origin top-left, y growing downward.
struct Rect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    /// The same rectangle with a non-negative width and height.
    [[nodiscard]] Rect standardized() const;
    [[nodiscard]] double minX() const { return std::min(x, x + width); }
    [[nodiscard]] double maxX() const { return std::max(x, x + width); }
    [[nodiscard]] double midX() const { return x + width / 2; }
    [[nodiscard]] double minY() const { return std::min(y, y + height); }
    [[nodiscard]] double maxY() const { return std::max(y, y + height); }
    [[nodiscard]] double midY() const { return y + height / 2; }

    /// Equal when the standardised forms are equal.
    friend bool operator==(const Rect& a, const Rect& b);
};

/// Coded as [[x, y], [width, height]].
void to_json(nlohmann::json& json, const Rect& value);
void from_json(const nlohmann::json& json, Rect& value);
}  // namespace mirovan

template <>
struct std::hash<mirovan::Rect> {
    std::size_t operator()(const mirovan::Rect& rect) const noexcept {
        const mirovan::Rect standard = rect.standardized();
        return platform::hashAll(standard.x, standard.y, standard.width, standard.height);
    }
};
