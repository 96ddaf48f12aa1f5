#pragma once

#include <functional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/records/ColumnSpan.h"
#include "engine/records/TableRow.h"
#include "platform/HashAll.h"

namespace mirovan {
/// The transaction table of one document and every line outside it.
struct StatementTable {
    std::vector<ColumnSpan> columns{};  // left to right; may be empty
    std::vector<TableRow> rows{};       // a row is known by its position here
    std::vector<TableRow> otherLines{};
    friend bool operator==(const StatementTable&, const StatementTable&) = default;
};

void to_json(nlohmann::json& json, const StatementTable& value);
void from_json(const nlohmann::json& json, StatementTable& value);
}  // namespace mirovan

template <>
struct std::hash<mirovan::StatementTable> {
    std::size_t operator()(const mirovan::StatementTable& table) const noexcept {
        return platform::hashAll(table.columns, table.rows, table.otherLines);
    }
};
