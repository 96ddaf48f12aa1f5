/*
 * Converts the decimal separator to and from a JSON object with a single key.
 */
#include "engine/records/NumberStyle.h"

#include <nlohmann/json.hpp>

#include "engine/records/KeyedCoding.h"
#include "platform/Unicode.h"

namespace mirovan {
void to_json(nlohmann::json& json, const NumberStyle& value) {
    json = nlohmann::json::object();
    json["decimalSeparator"] = value.decimalSeparator;
}

void from_json(const nlohmann::json& json, NumberStyle& value) {
    const nlohmann::json& object = KeyedCoding::requireObject(json);
    const std::string text = KeyedCoding::required<std::string>(object, "decimalSeparator");
    // Keeps the separator to one character whatever the stored text holds: "" becomes "." and ",5"
    // is cut to ",".
    value = NumberStyle{.decimalSeparator = text.empty() ? "." : platform::Unicode::characterPrefix(text, 1)};
}
}  // namespace mirovan
