/*
 * Codes one word, with its place, origin and confidence, as a JSON object and reads it back under
 * the same keys.
 */
#include "engine/records/TextItem.h"

#include <nlohmann/json.hpp>

#include "engine/records/KeyedCoding.h"

namespace mirovan {
void to_json(nlohmann::json& json, const TextItem& value) {
    json = nlohmann::json::object();
    json["text"] = KeyedCoding::encode(value.text);
    json["rect"] = KeyedCoding::encode(value.rect);
    json["page"] = KeyedCoding::encode(value.page);
    // The source is written as its raw name, such as "ocr", not as a number, so reordering the
    // enumerators leaves stored data readable.
    json["source"] = KeyedCoding::encode(value.source);
    json["confidence"] = KeyedCoding::encode(value.confidence);
}

void from_json(const nlohmann::json& json, TextItem& value) {
    const nlohmann::json& object = KeyedCoding::requireObject(json);
    value = TextItem{
        .text = KeyedCoding::required<std::string>(object, "text"),
        .rect = KeyedCoding::required<Rect>(object, "rect"),
        .page = KeyedCoding::required<std::int64_t>(object, "page"),
        .source = KeyedCoding::required<TextSource>(object, "source"),
        .confidence = KeyedCoding::required<double>(object, "confidence"),
    };
}
}  // namespace mirovan
