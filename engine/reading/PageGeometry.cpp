/*
 * Turns a page's crop box and rotation into a checked geometry: `of` only translates poppler-cpp's
 * orientation to degrees and hands over to `fromCropBox`, so both ways in pass the same tests.
 */
#include "engine/reading/PageGeometry.h"

#include <cmath>

#include <poppler/cpp/poppler-page.h>

namespace mirovan {
std::optional<PageGeometry> PageGeometry::fromCropBox(const poppler::rectf& crop, int rotation) {
    const double width = crop.width();
    const double height = crop.height();
    // The sign needs its own test, as `isSane` looks at the magnitude: a box from x 600 to 0 has
    // width -600, which is sane but refused here.
    if (!PageGeometry::isSane(crop.left()) || !PageGeometry::isSane(crop.top()) ||
        !PageGeometry::isSane(width) || !PageGeometry::isSane(height) || !(width > 0) || !(height > 0)) {
        return std::nullopt;
    }
    PageGeometry geometry{.cropWidth = width, .cropHeight = height};
    // poppler reduces /Rotate to 0 … 359 in steps of 90; anything else counts as upright.
    if (rotation == 90 || rotation == 180 || rotation == 270) geometry.rotation = rotation;
    return geometry;
}

bool PageGeometry::isSane(double coordinate) {
    // The bound is inclusive on both sides: -1,000,000 still passes.
    return std::isfinite(coordinate) && std::abs(coordinate) <= maxCoordinate;
}

std::optional<PageGeometry> PageGeometry::of(const poppler::page& page) {
    int rotation = 0;
    switch (page.orientation()) {
        case poppler::page::portrait: rotation = 0; break;
        case poppler::page::landscape: rotation = 90; break;
        case poppler::page::upside_down: rotation = 180; break;
        case poppler::page::seascape: rotation = 270; break;
    }
    return fromCropBox(page.page_rect(poppler::crop_box), rotation);
}
}  // namespace mirovan
