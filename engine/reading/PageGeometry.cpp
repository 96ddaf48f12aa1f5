#include "engine/reading/PageGeometry.h"

#include <cmath>

#include <poppler/cpp/poppler-page.h>

namespace mirovan {
bool PageGeometry::isSane(double coordinate) {
    return std::isfinite(coordinate) && std::abs(coordinate) <= maxCoordinate;
}

std::optional<PageGeometry> PageGeometry::of(const poppler::page& page) {
    const poppler::rectf crop = page.page_rect(poppler::crop_box);
    const double width = crop.width();
    const double height = crop.height();
    if (!isSane(crop.left()) || !isSane(crop.top()) || !isSane(width) || !isSane(height) || !(width > 0) ||
        !(height > 0)) {
        return std::nullopt;
    }
    PageGeometry geometry{.cropWidth = width, .cropHeight = height};
    // poppler reduces /Rotate to 0 … 359 in steps of 90 and names it as an orientation.
    switch (page.orientation()) {
        case poppler::page::portrait: geometry.rotation = 0; break;
        case poppler::page::landscape: geometry.rotation = 90; break;
        case poppler::page::upside_down: geometry.rotation = 180; break;
        case poppler::page::seascape: geometry.rotation = 270; break;
    }
    return geometry;
}
}  // namespace mirovan
