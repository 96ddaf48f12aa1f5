#pragma once

#include <cstddef>
#include <string>

#include "platform/HashAll.h"

namespace pelliton {
/// A worksheet column: header title, width in characters, and whether its text wraps.
struct XLSXColumn {
    std::string title;
    double width = 0;
    bool wrap = false;
    friend bool operator==(const XLSXColumn&, const XLSXColumn&) = default;
};
}  // namespace pelliton

template <>
struct std::hash<pelliton::XLSXColumn> {
    std::size_t operator()(const pelliton::XLSXColumn& column) const noexcept {
        return platform::hashAll(column.title, column.width, column.wrap);
    }
};
