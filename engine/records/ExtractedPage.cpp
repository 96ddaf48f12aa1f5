/*
 * Turns one page into a JSON object and back, with its words nested as a list under "items".
 */
#include "engine/records/ExtractedPage.h"

#include <nlohmann/json.hpp>

#include "engine/records/KeyedCoding.h"

namespace mirovan {
void to_json(nlohmann::json& json, const ExtractedPage& value) {
    json = nlohmann::json::object();
    json["index"] = KeyedCoding::encode(value.index);
    json["size"] = KeyedCoding::encode(value.size);
    json["items"] = KeyedCoding::encode(value.items);
    json["scanned"] = KeyedCoding::encode(value.scanned);
}

// All four keys are required, even "scanned" and an empty "items" list, so JSON lacking one is
// refused rather than filled with the member's default.
void from_json(const nlohmann::json& json, ExtractedPage& value) {
    const nlohmann::json& object = KeyedCoding::requireObject(json);
    value = ExtractedPage{
        .index = KeyedCoding::required<std::int64_t>(object, "index"),
        .size = KeyedCoding::required<Size>(object, "size"),
        .items = KeyedCoding::required<std::vector<TextItem>>(object, "items"),
        .scanned = KeyedCoding::required<bool>(object, "scanned"),
    };
}
}  // namespace mirovan
