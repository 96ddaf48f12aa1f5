/*
 * Codes one line of a document as a JSON object and reads it back under the same five keys.
 */
#include "engine/records/TableRow.h"

#include <nlohmann/json.hpp>

#include "engine/records/KeyedCoding.h"

namespace mirovan {
void to_json(nlohmann::json& json, const TableRow& value) {
    // Starting from a fresh object drops whatever `json` held before.
    json = nlohmann::json::object();
    json["page"] = KeyedCoding::encode(value.page);
    json["y"] = KeyedCoding::encode(value.y);
    json["cells"] = KeyedCoding::encode(value.cells);
    json["text"] = KeyedCoding::encode(value.text);
    json["confidence"] = KeyedCoding::encode(value.confidence);
}

void from_json(const nlohmann::json& json, TableRow& value) {
    const nlohmann::json& object = KeyedCoding::requireObject(json);
    // Each member is set from the JSON, so the struct's defaults, such as a confidence of 1.0,
    // play no part in the result.
    value = TableRow{
        .page = KeyedCoding::required<std::int64_t>(object, "page"),
        .y = KeyedCoding::required<double>(object, "y"),
        .cells = KeyedCoding::required<std::vector<std::string>>(object, "cells"),
        .text = KeyedCoding::required<std::string>(object, "text"),
        .confidence = KeyedCoding::required<double>(object, "confidence"),
    };
}
}  // namespace mirovan
