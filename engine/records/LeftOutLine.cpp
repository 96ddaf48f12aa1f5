/*
 * Writes a left-out line as a JSON object and reads it back under the same three keys. The row
 * index is required, while amount and balance are each optional, because a line can be left out
 * precisely when its amount could not be read.
 */
#include "engine/records/LeftOutLine.h"

#include <nlohmann/json.hpp>

#include "engine/records/KeyedCoding.h"

namespace mirovan {
void to_json(nlohmann::json& json, const LeftOutLine& value) {
    json = nlohmann::json::object();
    json["rowIndex"] = KeyedCoding::encode(value.rowIndex);
    KeyedCoding::encodeOptional(json, "amount", value.amount);
    KeyedCoding::encodeOptional(json, "balance", value.balance);
}

void from_json(const nlohmann::json& json, LeftOutLine& value) {
    const nlohmann::json& object = KeyedCoding::requireObject(json);
    value = LeftOutLine{
        .rowIndex = KeyedCoding::required<std::int64_t>(object, "rowIndex"),
        .amount = KeyedCoding::optional<platform::Decimal>(object, "amount"),
        .balance = KeyedCoding::optional<platform::Decimal>(object, "balance"),
    };
}
}  // namespace mirovan
