/*
 * Turns a table into a JSON object with three keys and back, coding each value through
 * KeyedCoding. Writer and reader must agree on the key names.
 */
#include "engine/records/StatementTable.h"

#include <nlohmann/json.hpp>

#include "engine/records/KeyedCoding.h"

namespace mirovan {
void to_json(nlohmann::json& json, const StatementTable& value) {
    json = nlohmann::json::object();
    json["columns"] = KeyedCoding::encode(value.columns);
    json["rows"] = KeyedCoding::encode(value.rows);
    json["otherLines"] = KeyedCoding::encode(value.otherLines);
}

void from_json(const nlohmann::json& json, StatementTable& value) {
    const nlohmann::json& object = KeyedCoding::requireObject(json);
    // The whole table is built before it is assigned, so `value` keeps its old content if a read
    // throws.
    value = StatementTable{
        .columns = KeyedCoding::required<std::vector<ColumnSpan>>(object, "columns"),
        .rows = KeyedCoding::required<std::vector<TableRow>>(object, "rows"),
        .otherLines = KeyedCoding::required<std::vector<TableRow>>(object, "otherLines"),
    };
}
}  // namespace mirovan
