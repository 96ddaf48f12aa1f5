/*
 * Turns an extracted document into a JSON object and back, passing the fields through the shared
 * KeyedCoding rules.
 */
#include "engine/records/ExtractedDocument.h"

#include <nlohmann/json.hpp>

#include "engine/records/KeyedCoding.h"

namespace mirovan {
void to_json(nlohmann::json& json, const ExtractedDocument& value) {
    json = nlohmann::json::object();
    json["kind"] = KeyedCoding::encode(value.kind);
    json["fileName"] = KeyedCoding::encode(value.fileName);
    json["pages"] = KeyedCoding::encode(value.pages);
    // The rows travel as plain nested lists of strings, the shape from_json hands to the CSVRows
    // constructor.
    json["csvRows"] = KeyedCoding::encode(value.csvRows.strings());
}

void from_json(const nlohmann::json& json, ExtractedDocument& value) {
    const nlohmann::json& object = KeyedCoding::requireObject(json);
    // A missing or mistyped field throws before the assignment, so value keeps its old content.
    value = ExtractedDocument{
        .kind = KeyedCoding::required<DocumentKind>(object, "kind"),
        .fileName = KeyedCoding::required<std::string>(object, "fileName"),
        .pages = KeyedCoding::required<std::vector<ExtractedPage>>(object, "pages"),
        .csvRows = CSVRows(KeyedCoding::required<std::vector<std::vector<std::string>>>(object, "csvRows")),
    };
}
}  // namespace mirovan
