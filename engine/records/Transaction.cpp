/*
 * Codes a transaction as a JSON object and reads it back. Six fields are required; value date,
 * balance and reference may be absent and use the optional helpers in both directions, so a field
 * that changes kind must change in both functions.
 */
#include "engine/records/Transaction.h"

#include <nlohmann/json.hpp>

#include "engine/records/KeyedCoding.h"

namespace mirovan {
void to_json(nlohmann::json& json, const Transaction& value) {
    json = nlohmann::json::object();
    json["id"] = KeyedCoding::encode(value.id);
    json["date"] = KeyedCoding::encode(value.date);
    // The helper receives the object and key, not just the value, because an absent field has no
    // value to assign.
    KeyedCoding::encodeOptional(json, "valueDate", value.valueDate);
    json["description"] = KeyedCoding::encode(value.description);
    json["amount"] = KeyedCoding::encode(value.amount);
    KeyedCoding::encodeOptional(json, "balance", value.balance);
    KeyedCoding::encodeOptional(json, "reference", value.reference);
    json["rowIndices"] = KeyedCoding::encode(value.rowIndices);
    json["page"] = KeyedCoding::encode(value.page);
}

void from_json(const nlohmann::json& json, Transaction& value) {
    const nlohmann::json& object = KeyedCoding::requireObject(json);
    // The initializers must follow the declaration order of the members, and `value` is replaced
    // only once all reads have succeeded.
    value = Transaction{
        .id = KeyedCoding::required<std::int64_t>(object, "id"),
        .date = KeyedCoding::required<LocalDate>(object, "date"),
        .valueDate = KeyedCoding::optional<LocalDate>(object, "valueDate"),
        .description = KeyedCoding::required<std::string>(object, "description"),
        .amount = KeyedCoding::required<platform::Decimal>(object, "amount"),
        .balance = KeyedCoding::optional<platform::Decimal>(object, "balance"),
        .reference = KeyedCoding::optional<std::string>(object, "reference"),
        .rowIndices = KeyedCoding::required<std::vector<std::int64_t>>(object, "rowIndices"),
        .page = KeyedCoding::required<std::int64_t>(object, "page"),
    };
}
}  // namespace mirovan
