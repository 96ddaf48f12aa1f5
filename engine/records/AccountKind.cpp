/*
 * Gives each account kind the text it is stored under in JSON, with `KeyedCoding` doing the
 * conversion both ways; renaming a text would stop data saved under the old one from matching.
 */
#include "engine/records/AccountKind.h"

#include <nlohmann/json.hpp>

#include "engine/records/KeyedCoding.h"

namespace mirovan {
std::string_view rawValue(AccountKind kind) {
    switch (kind) {
        case AccountKind::checking: return "checking";
        case AccountKind::savings: return "savings";
        case AccountKind::creditCard: return "creditCard";
    }
    // Reached only by a value that is none of the enumerators, such as one cast from an integer.
    return {};
}

void to_json(nlohmann::json& json, AccountKind value) { json = KeyedCoding::encode(value); }

void from_json(const nlohmann::json& json, AccountKind& value) {
    value = KeyedCoding::decodeRaw<AccountKind>(json);
}
}  // namespace mirovan
