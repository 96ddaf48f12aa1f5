#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/HashAll.h"

namespace mirovan {
/// One line of a document: a row of the transaction table or one of the other lines.
struct TableRow {
    std::int64_t page = 0;
    double y = 0;                      // top edge in page points; for delimited text the row's position
    std::vector<std::string> cells{};  // one per table column; a missing position reads as ""
    std::string text{};
    double confidence = 1.0;  // the smallest confidence of the line's words
    friend bool operator==(const TableRow&, const TableRow&) = default;
};

void to_json(nlohmann::json& json, const TableRow& value);
void from_json(const nlohmann::json& json, TableRow& value);
}  // namespace mirovan

template <>
struct std::hash<mirovan::TableRow> {
    std::size_t operator()(const mirovan::TableRow& row) const noexcept {
        return platform::hashAll(row.page, row.y, row.cells, row.text, row.confidence);
    }
};
