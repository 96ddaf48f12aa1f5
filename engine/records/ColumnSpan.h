#pragma once

#include <functional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/HashAll.h"

namespace mirovan {
/// One column of the transaction table.
struct ColumnSpan {
    double minX = 0;  // page points; for delimited text the column's index
    double maxX = 0;
    std::string header{};  // "" when the column has no header
    friend bool operator==(const ColumnSpan&, const ColumnSpan&) = default;
};

void to_json(nlohmann::json& json, const ColumnSpan& value);
void from_json(const nlohmann::json& json, ColumnSpan& value);
}  // namespace mirovan

template <>
struct std::hash<mirovan::ColumnSpan> {
    std::size_t operator()(const mirovan::ColumnSpan& column) const noexcept {
        return platform::hashAll(column.minX, column.maxX, column.header);
    }
};
