/*
 * Turns a SourceInfo into a JSON object and back. Both directions spell out the same seven keys,
 * so a key renamed in one function must be renamed in the other or old and new values stop
 * matching. Kind, label and path use the required calls; the remaining four use the optional ones.
 */
#include "messages/records/SourceInfo.h"

#include "messages/records/KeyedCoding.h"

namespace pelliton {
nlohmann::json writeValue(const SourceInfo& value) {
    nlohmann::json json = nlohmann::json::object();
    KeyedCoding::put(json, "kind", value.kind);
    KeyedCoding::put(json, "label", value.label);
    KeyedCoding::put(json, "path", value.path);
    KeyedCoding::putOptional(json, "deviceName", value.deviceName);
    KeyedCoding::putOptional(json, "systemVersion", value.systemVersion);
    KeyedCoding::putOptional(json, "capturedAt", value.capturedAt);
    KeyedCoding::putOptional(json, "ownerHandle", value.ownerHandle);
    return json;
}

// The unnamed pointer is not read. Its type lets overload resolution choose this readValue, which
// a return type alone could not do.
SourceInfo readValue(const nlohmann::json& json, SourceInfo*) {
    const nlohmann::json& object = KeyedCoding::requireObject(json);
    return SourceInfo{
        .kind = KeyedCoding::required<SourceKind>(object, "kind"),
        .label = KeyedCoding::required<std::string>(object, "label"),
        .path = KeyedCoding::required<std::string>(object, "path"),
        .deviceName = KeyedCoding::optional<std::string>(object, "deviceName"),
        .systemVersion = KeyedCoding::optional<std::string>(object, "systemVersion"),
        .capturedAt = KeyedCoding::optional<Date>(object, "capturedAt"),
        .ownerHandle = KeyedCoding::optional<std::string>(object, "ownerHandle"),
    };
}
}  // namespace pelliton
