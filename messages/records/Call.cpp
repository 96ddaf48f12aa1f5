/*
 * Turns a call into a keyed JSON object and back. Both functions spell out the same six keys, so a
 * key renamed in one must be renamed in the other, and the reader asks for all six as required.
 */
#include "messages/records/Call.h"

#include "messages/records/KeyedCoding.h"

namespace pelliton {
nlohmann::json writeValue(const Call& value) {
    nlohmann::json json = nlohmann::json::object();
    KeyedCoding::put(json, "id", value.id);
    KeyedCoding::put(json, "date", value.date);
    KeyedCoding::put(json, "duration", value.duration);
    KeyedCoding::put(json, "direction", value.direction);
    KeyedCoding::put(json, "participant", value.participant);
    KeyedCoding::put(json, "service", value.service);
    return json;
}

// The unnamed pointer only selects this overload by its type; its value is never read.
Call readValue(const nlohmann::json& json, Call*) {
    const nlohmann::json& object = KeyedCoding::requireObject(json);
    return Call{
        .id = KeyedCoding::required<std::string>(object, "id"),
        .date = KeyedCoding::required<Date>(object, "date"),
        .duration = KeyedCoding::required<double>(object, "duration"),
        .direction = KeyedCoding::required<CallDirection>(object, "direction"),
        .participant = KeyedCoding::required<Participant>(object, "participant"),
        .service = KeyedCoding::required<std::string>(object, "service"),
    };
}
}  // namespace pelliton
