#pragma once

#include <optional>

class Page;  // poppler's core page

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
    [[nodiscard]] static std::optional<PageGeometry> of(const Page& page);
    /// True for a finite coordinate within `maxCoordinate` of the origin.
    [[nodiscard]] static bool isSane(double coordinate);

    [[nodiscard]] bool turnedSideways() const { return rotation == 90 || rotation == 270; }
    [[nodiscard]] double displayedWidth() const { return turnedSideways() ? cropHeight : cropWidth; }
    [[nodiscard]] double displayedHeight() const { return turnedSideways() ? cropWidth : cropHeight; }
};
}  // namespace mirovan
