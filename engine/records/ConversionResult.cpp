#include "engine/records/ConversionResult.h"

#include <nlohmann/json.hpp>

#include "engine/records/KeyedCoding.h"

namespace mirovan {
void to_json(nlohmann::json& json, const ConversionResult& value) {
    json = nlohmann::json::object();
    json["document"] = KeyedCoding::encode(value.document);
    json["table"] = KeyedCoding::encode(value.table);
    json["mapping"] = KeyedCoding::encode(value.mapping);
    json["info"] = KeyedCoding::encode(value.info);
    json["transactions"] = KeyedCoding::encode(value.transactions);
    json["reconciliation"] = KeyedCoding::encode(value.reconciliation);
    json["issues"] = KeyedCoding::encode(value.issues);
    json["usedSavedLayout"] = KeyedCoding::encode(value.usedSavedLayout);
}

void from_json(const nlohmann::json& json, ConversionResult& value) {
    const nlohmann::json& object = KeyedCoding::requireObject(json);
    value = ConversionResult{
        .document = KeyedCoding::required<ExtractedDocument>(object, "document"),
        .table = KeyedCoding::required<StatementTable>(object, "table"),
        .mapping = KeyedCoding::required<LayoutMapping>(object, "mapping"),
        .info = KeyedCoding::required<StatementInfo>(object, "info"),
        .transactions = KeyedCoding::required<std::vector<Transaction>>(object, "transactions"),
        .reconciliation = KeyedCoding::required<Reconciliation>(object, "reconciliation"),
        .issues = KeyedCoding::required<std::vector<Issue>>(object, "issues"),
        .usedSavedLayout = KeyedCoding::required<bool>(object, "usedSavedLayout"),
    };
}
}  // namespace mirovan
