#pragma once

#include "messages/render/ExhibitPageSize.h"

namespace pelliton {
/// Where the content, header and rule sit on every page; points, vertical ones from the top edge.
struct PageGeometry {
    PageSize size{};
    double marginX = 54;  // left and right
    double contentTop = 74;
    double headerBaseline = 42;
    double headerRule = 50;

    [[nodiscard]] double contentWidth() const noexcept { return size.width - 2 * marginX; }
    friend bool operator==(const PageGeometry&, const PageGeometry&) = default;
};
}  // namespace pelliton
