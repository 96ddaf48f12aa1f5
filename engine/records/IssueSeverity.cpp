/*
 * Maps the severities to their JSON text and back by the shared raw value rules.
 */
#include "engine/records/IssueSeverity.h"

#include <nlohmann/json.hpp>

#include "engine/records/KeyedCoding.h"

namespace mirovan {
std::string_view rawValue(IssueSeverity severity) {
    switch (severity) {
        case IssueSeverity::info: return "info";
        case IssueSeverity::warning: return "warning";
        case IssueSeverity::error: return "error";
    }
    // Only a number cast to the enum that matches no case gets here, and it yields empty text.
    return {};
}

void to_json(nlohmann::json& json, IssueSeverity value) { json = KeyedCoding::encode(value); }

void from_json(const nlohmann::json& json, IssueSeverity& value) {
    value = KeyedCoding::decodeRaw<IssueSeverity>(json);
}
}  // namespace mirovan
