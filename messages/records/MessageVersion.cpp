/*
 * Converts one earlier text to and from its keyed form; an absent date is written as no key and
 * read back as no value, while a missing text makes reading fail.
 */
#include "messages/records/MessageVersion.h"

#include "messages/records/KeyedCoding.h"

namespace pelliton {
nlohmann::json writeValue(const MessageVersion& value) {
    nlohmann::json json = nlohmann::json::object();
    KeyedCoding::putOptional(json, "date", value.date);
    KeyedCoding::put(json, "text", value.text);
    return json;
}

MessageVersion readValue(const nlohmann::json& json, MessageVersion*) {
    const nlohmann::json& object = KeyedCoding::requireObject(json);
    return MessageVersion{
        .date = KeyedCoding::optional<Date>(object, "date"),
        .text = KeyedCoding::required<std::string>(object, "text"),
    };
}
}  // namespace pelliton
