/*
 * Turns a finding into a JSON object and back, with its kind and severity stored as raw text.
 */
#include "engine/records/Issue.h"

#include <nlohmann/json.hpp>

#include "engine/records/KeyedCoding.h"

namespace mirovan {
void to_json(nlohmann::json& json, const Issue& value) {
    json = nlohmann::json::object();
    json["kind"] = KeyedCoding::encode(value.kind);
    json["severity"] = KeyedCoding::encode(value.severity);
    json["message"] = KeyedCoding::encode(value.message);
    // An issue about no particular transaction or row writes no key here, not a null.
    KeyedCoding::encodeOptional(json, "transactionID", value.transactionID);
    KeyedCoding::encodeOptional(json, "rowIndex", value.rowIndex);
}

// Reading is more lenient than writing: a null "transactionID" or "rowIndex" counts as absent,
// while the first three fields must be present.
void from_json(const nlohmann::json& json, Issue& value) {
    const nlohmann::json& object = KeyedCoding::requireObject(json);
    value = Issue{
        .kind = KeyedCoding::required<IssueKind>(object, "kind"),
        .severity = KeyedCoding::required<IssueSeverity>(object, "severity"),
        .message = KeyedCoding::required<std::string>(object, "message"),
        .transactionID = KeyedCoding::optional<std::int64_t>(object, "transactionID"),
        .rowIndex = KeyedCoding::optional<std::int64_t>(object, "rowIndex"),
    };
}
}  // namespace mirovan
