/*
 * Builds the set of type faces through a small helper that fixes the family and defaults to
 * regular, upright text. The set is a function-local static: the first call builds it, concurrent
 * first calls wait for that, and later calls get a reference to the same constant object.
 */
#include "messages/render/Fonts.h"

namespace pelliton {
namespace {
Font sans(double size, Font::Weight weight = Font::Weight::regular,
          Font::Slant slant = Font::Slant::upright) {
    return Font{.family = "DejaVu Sans", .size = size, .weight = weight, .slant = slant};
}

constexpr auto bold = Font::Weight::bold;
constexpr auto regular = Font::Weight::regular;
constexpr auto oblique = Font::Slant::oblique;
}  // namespace

const Fonts& Fonts::standard() {
    static const Fonts fonts{
        .body = sans(10.5),
        .bodyItalic = sans(10.5, regular, oblique),
        .meta = sans(8),
        .metaBold = sans(8, bold),
        .metaItalic = sans(8, regular, oblique),
        .small = sans(8.5),
        .smallBold = sans(8.5, bold),
        .heading = sans(14, bold),
        .subheading = sans(10.5, bold),
        .title = sans(18, bold),
        .exhibit = sans(34, bold),
        .mono = Font{.family = "DejaVu Sans Mono", .size = 7.5},
    };
    return fonts;
}
}  // namespace pelliton
