/*
 * Turns a table layout into a JSON object and back, with one key per field, named like the field.
 * The two functions spell the keys separately, so a renamed or added field has to change in both,
 * or a layout that was written can no longer be read back. Only the default year goes through the
 * optional helpers.
 */
#include "engine/records/LayoutMapping.h"

#include <nlohmann/json.hpp>

#include "engine/records/KeyedCoding.h"

namespace mirovan {
void to_json(nlohmann::json& json, const LayoutMapping& value) {
    json = nlohmann::json::object();
    json["roles"] = KeyedCoding::encode(value.roles);
    json["dateOrder"] = KeyedCoding::encode(value.dateOrder);
    json["numberStyle"] = KeyedCoding::encode(value.numberStyle);
    json["invertSign"] = KeyedCoding::encode(value.invertSign);
    KeyedCoding::encodeOptional(json, "defaultYear", value.defaultYear);
    json["fingerprint"] = KeyedCoding::encode(value.fingerprint);
}

void from_json(const nlohmann::json& json, LayoutMapping& value) {
    const nlohmann::json& object = KeyedCoding::requireObject(json);
    // The new struct is complete before it is assigned, so an exception from one of these reads
    // leaves `value` as it was.
    value = LayoutMapping{
        .roles = KeyedCoding::required<std::vector<ColumnRole>>(object, "roles"),
        .dateOrder = KeyedCoding::required<DateOrder>(object, "dateOrder"),
        .numberStyle = KeyedCoding::required<NumberStyle>(object, "numberStyle"),
        .invertSign = KeyedCoding::required<bool>(object, "invertSign"),
        .defaultYear = KeyedCoding::optional<std::int64_t>(object, "defaultYear"),
        .fingerprint = KeyedCoding::required<std::string>(object, "fingerprint"),
    };
}
}  // namespace mirovan
