#pragma once

namespace pelliton {
/// An sRGB colour with alpha, each component from 0 to 1.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;
    friend bool operator==(const Color&, const Color&) = default;
};

/// The exhibit's eight colours.
namespace Ink {
inline constexpr Color black{0, 0, 0, 1};
inline constexpr Color darkGrey{0.3, 0.3, 0.3, 1};
inline constexpr Color ruleGrey{0.72, 0.72, 0.72, 1};
inline constexpr Color paleBlue{0.84, 0.91, 1.0, 1};
inline constexpr Color paleGrey{0.925, 0.925, 0.925, 1};
inline constexpr Color lightGrey{0.9, 0.9, 0.9, 1};
inline constexpr Color redactionBlack{0, 0, 0, 1};
inline constexpr Color white{1, 1, 1, 1};
}  // namespace Ink
}  // namespace pelliton
