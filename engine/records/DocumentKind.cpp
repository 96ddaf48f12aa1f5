/*
 * Gives each kind of source file the text it is stored under in JSON and converts both ways
 * through `KeyedCoding`. A PDF with a scanned page image has a kind and a text of its own, apart
 * from "pdf".
 */
#include "engine/records/DocumentKind.h"

#include <nlohmann/json.hpp>

#include "engine/records/KeyedCoding.h"

namespace mirovan {
std::string_view rawValue(DocumentKind kind) {
    switch (kind) {
        case DocumentKind::pdf: return "pdf";
        case DocumentKind::scannedPDF: return "scannedPDF";
        case DocumentKind::image: return "image";
        case DocumentKind::csv: return "csv";
    }
    return {};
}

void to_json(nlohmann::json& json, DocumentKind value) { json = KeyedCoding::encode(value); }

void from_json(const nlohmann::json& json, DocumentKind& value) {
    value = KeyedCoding::decodeRaw<DocumentKind>(json);
}
}  // namespace mirovan
