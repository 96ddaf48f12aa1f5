/*
 * Writes the facts found on a statement as a JSON object and reads them back. All of the fields
 * can be absent: the single facts are optionals, and the list of left-out lines may be empty. An
 * object without any of the keys therefore reads as a statement about which nothing is known, not
 * as an error.
 */
#include "engine/records/StatementInfo.h"

#include <nlohmann/json.hpp>

#include "engine/records/KeyedCoding.h"

namespace mirovan {
// The object is created first so that a statement without any facts is still written as {} and not
// as null, which the reader's demand for an object would not match.
void to_json(nlohmann::json& json, const StatementInfo& value) {
    json = nlohmann::json::object();
    KeyedCoding::encodeOptional(json, "bankName", value.bankName);
    KeyedCoding::encodeOptional(json, "accountNumber", value.accountNumber);
    KeyedCoding::encodeOptional(json, "currency", value.currency);
    KeyedCoding::encodeOptional(json, "periodStart", value.periodStart);
    KeyedCoding::encodeOptional(json, "periodEnd", value.periodEnd);
    KeyedCoding::encodeOptional(json, "openingBalance", value.openingBalance);
    KeyedCoding::encodeOptional(json, "closingBalance", value.closingBalance);
    KeyedCoding::encodeOptional(json, "accountCount", value.accountCount);
    // Most statements leave nothing out, and their facts read as before.
    if (!value.leftOutLines.empty()) json["leftOutLines"] = KeyedCoding::encode(value.leftOutLines);
}

void from_json(const nlohmann::json& json, StatementInfo& value) {
    const nlohmann::json& object = KeyedCoding::requireObject(json);
    // A missing "leftOutLines" key gives an empty list, matching the writer, which omits the key
    // for an empty one; both forms therefore come back the same. Because this replaces the whole
    // struct, facts that `value` held before do not survive when their keys are absent.
    value = StatementInfo{
        .bankName = KeyedCoding::optional<std::string>(object, "bankName"),
        .accountNumber = KeyedCoding::optional<std::string>(object, "accountNumber"),
        .currency = KeyedCoding::optional<std::string>(object, "currency"),
        .periodStart = KeyedCoding::optional<LocalDate>(object, "periodStart"),
        .periodEnd = KeyedCoding::optional<LocalDate>(object, "periodEnd"),
        .openingBalance = KeyedCoding::optional<platform::Decimal>(object, "openingBalance"),
        .closingBalance = KeyedCoding::optional<platform::Decimal>(object, "closingBalance"),
        .accountCount = KeyedCoding::optional<std::int64_t>(object, "accountCount"),
        .leftOutLines = KeyedCoding::optional<std::vector<LeftOutLine>>(object, "leftOutLines")
                            .value_or(std::vector<LeftOutLine>{}),
    };
}
}  // namespace mirovan
