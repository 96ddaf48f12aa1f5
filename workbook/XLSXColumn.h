#pragma once

#include <cstddef>
#include <string>

#include "platform/HashAll.h"

namespace workbook {
/// A worksheet column: header title, width in characters, and whether its text wraps.
struct XLSXColumn {
    std::string title;
    double width = 0;
    bool wrap = false;
    friend bool operator==(const XLSXColumn&, const XLSXColumn&) = default;
};
}  // namespace workbook

template <>
struct std::hash<workbook::XLSXColumn> {
    std::size_t operator()(const workbook::XLSXColumn& column) const noexcept {
        return platform::hashAll(column.title, column.width, column.wrap);
    }
};
