/*
 * Stores the outcome of the balance checks as a JSON object and restores it. No figure is
 * recomputed or compared with another here, so a restored result says exactly what was written.
 * The status has its own nested JSON form, defined with ReconciliationStatus.
 */
#include "engine/records/Reconciliation.h"

#include <nlohmann/json.hpp>

#include "engine/records/KeyedCoding.h"

namespace mirovan {
// A field added later should be read the way balancesFromRunningBalance is, as an optional with a
// fallback, so that results stored without its key still load.
void to_json(nlohmann::json& json, const Reconciliation& value) {
    json = nlohmann::json::object();
    json["status"] = KeyedCoding::encode(value.status);
    KeyedCoding::encodeOptional(json, "openingBalance", value.openingBalance);
    KeyedCoding::encodeOptional(json, "closingBalance", value.closingBalance);
    // Written even when false; only the reader copes with a missing key.
    json["balancesFromRunningBalance"] = KeyedCoding::encode(value.balancesFromRunningBalance);
    KeyedCoding::encodeOptional(json, "computedClosing", value.computedClosing);
    json["totalIn"] = KeyedCoding::encode(value.totalIn);
    json["totalOut"] = KeyedCoding::encode(value.totalOut);
    json["runningBalancesChecked"] = KeyedCoding::encode(value.runningBalancesChecked);
    // An empty list is written too, because the reader requires this key.
    json["runningBalanceMismatches"] = KeyedCoding::encode(value.runningBalanceMismatches);
}

void from_json(const nlohmann::json& json, Reconciliation& value) {
    const nlohmann::json& object = KeyedCoding::requireObject(json);
    // Designated initialisers have to follow the order in which the struct declares its fields.
    // The assignment happens after the last read, so a failed read does not leave a half-filled
    // result.
    value = Reconciliation{
        .status = KeyedCoding::required<ReconciliationStatus>(object, "status"),
        .openingBalance = KeyedCoding::optional<platform::Decimal>(object, "openingBalance"),
        .closingBalance = KeyedCoding::optional<platform::Decimal>(object, "closingBalance"),
        // Results written before the balances were read from running balances lack the key.
        .balancesFromRunningBalance =
            KeyedCoding::optional<bool>(object, "balancesFromRunningBalance").value_or(false),
        .computedClosing = KeyedCoding::optional<platform::Decimal>(object, "computedClosing"),
        .totalIn = KeyedCoding::required<platform::Decimal>(object, "totalIn"),
        .totalOut = KeyedCoding::required<platform::Decimal>(object, "totalOut"),
        .runningBalancesChecked = KeyedCoding::required<std::int64_t>(object, "runningBalancesChecked"),
        .runningBalanceMismatches =
            KeyedCoding::required<std::vector<std::int64_t>>(object, "runningBalanceMismatches"),
    };
}
}  // namespace mirovan
