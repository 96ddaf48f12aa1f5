#pragma once

#include <optional>

#include <poppler/cpp/poppler-rectangle.h>

namespace poppler {
class page;
}

namespace mirovan {
/// A PDF page's crop box and rotation, and the page size as displayed.
struct PageGeometry {
    /// Coordinates beyond this many points are treated as damage, not as a page.
    static constexpr double maxCoordinate = 1.0e6;

    double cropWidth = 0;
    double cropHeight = 0;
    int rotation = 0;  // 0, 90, 180 or 270

    /// No value when the crop box is empty, not finite or absurdly large.
    [[nodiscard]] static std::optional<PageGeometry> of(const poppler::page& page);
    /// `crop` as poppler-cpp reports it (origin, then width and height) and `rotation` in degrees.
    [[nodiscard]] static std::optional<PageGeometry> fromCropBox(const poppler::rectf& crop, int rotation);
    /// True for a finite coordinate within `maxCoordinate` of the origin.
    [[nodiscard]] static bool isSane(double coordinate);

    [[nodiscard]] bool turnedSideways() const { return rotation == 90 || rotation == 270; }
    [[nodiscard]] double displayedWidth() const { return turnedSideways() ? cropHeight : cropWidth; }
    [[nodiscard]] double displayedHeight() const { return turnedSideways() ? cropWidth : cropHeight; }
};
}  // namespace mirovan
