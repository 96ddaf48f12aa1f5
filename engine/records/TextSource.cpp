/*
 * Maps each origin of a word to a fixed name and uses that name as its JSON form. Renaming one
 * breaks reading of data already stored.
 */
#include "engine/records/TextSource.h"

#include <nlohmann/json.hpp>

#include "engine/records/KeyedCoding.h"

namespace mirovan {
std::string_view rawValue(TextSource source) {
    switch (source) {
        case TextSource::pdfText: return "pdfText";
        case TextSource::ocr: return "ocr";
        case TextSource::csv: return "csv";
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

void to_json(nlohmann::json& json, TextSource value) { json = KeyedCoding::encode(value); }

void from_json(const nlohmann::json& json, TextSource& value) {
    value = KeyedCoding::decodeRaw<TextSource>(json);
}
}  // namespace mirovan
