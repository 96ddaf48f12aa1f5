/*
 * Gives each marker its raw text and its JSON form, with both directions left to `KeyedCoding`.
 */
#include "engine/text/AmountMarker.h"

#include <nlohmann/json.hpp>

#include "engine/records/KeyedCoding.h"

namespace mirovan {
std::string_view rawValue(AmountMarker marker) {
    switch (marker) {
        case AmountMarker::credit: return "credit";
        case AmountMarker::debit: return "debit";
    }
    // Reached only by a value that is none of the enumerators, which yields an empty view.
    return {};
}

void to_json(nlohmann::json& json, AmountMarker value) { json = KeyedCoding::encode(value); }

void from_json(const nlohmann::json& json, AmountMarker& value) {
    value = KeyedCoding::decodeRaw<AmountMarker>(json);
}
}  // namespace mirovan
