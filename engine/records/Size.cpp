/*
 * Stores a size as a two-number JSON array and reads it back.
 */
#include "engine/records/Size.h"

#include <nlohmann/json.hpp>

#include "engine/records/KeyedCoding.h"

namespace mirovan {
void to_json(nlohmann::json& json, const Size& value) {
    json = nlohmann::json::array({value.width, value.height});
}

void from_json(const nlohmann::json& json, Size& value) {
    // The numbers have no keys, so position alone tells width from height, and an array of another
    // length is refused before it is indexed.
    if (!json.is_array() || json.size() != 2) {
        throw DecodingError(DecodingError::Case::typeMismatch, "", "expected an array of width and height");
    }
    value =
        Size{.width = KeyedCoding::decode<double>(json[0]), .height = KeyedCoding::decode<double>(json[1])};
}
}  // namespace mirovan
