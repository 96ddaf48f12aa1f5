#pragma once

#include <string>

namespace pelliton {
/// A type face at an absolute size in points (72 per inch); fontconfig supplies other scripts.
struct Font {
    enum class Weight { regular, bold };
    enum class Slant { upright, oblique };

    std::string family = "DejaVu Sans";
    double size = 10.5;
    Weight weight = Weight::regular;
    Slant slant = Slant::upright;
    friend bool operator==(const Font&, const Font&) = default;
};

/// The exhibit's type faces, shared by the builder and the drawer.
struct Fonts {
    Font body{};
    Font bodyItalic{};
    Font meta{};
    Font metaBold{};
    Font metaItalic{};
    Font small{};
    Font smallBold{};
    Font heading{};
    Font subheading{};
    Font title{};
    Font exhibit{};
    Font mono{};

    /// The one set of faces, built once.
    [[nodiscard]] static const Fonts& standard();
};
}  // namespace pelliton
