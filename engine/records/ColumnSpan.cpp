/*
 * Converts a column's bounds and header to a JSON object of three keys and back; the key names
 * must be the same in both functions.
 */
#include "engine/records/ColumnSpan.h"

#include <nlohmann/json.hpp>

#include "engine/records/KeyedCoding.h"

namespace mirovan {
void to_json(nlohmann::json& json, const ColumnSpan& value) {
    json = nlohmann::json::object();
    json["minX"] = KeyedCoding::encode(value.minX);
    json["maxX"] = KeyedCoding::encode(value.maxX);
    json["header"] = KeyedCoding::encode(value.header);
}

// The span is built whole before it is assigned, so an exception from one of the keys leaves
// `value` unchanged.
void from_json(const nlohmann::json& json, ColumnSpan& value) {
    const nlohmann::json& object = KeyedCoding::requireObject(json);
    value = ColumnSpan{
        .minX = KeyedCoding::required<double>(object, "minX"),
        .maxX = KeyedCoding::required<double>(object, "maxX"),
        .header = KeyedCoding::required<std::string>(object, "header"),
    };
}
}  // namespace mirovan
