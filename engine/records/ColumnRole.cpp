/*
 * Gives each column role the text it is stored under in JSON and converts roles to and from it
 * through `KeyedCoding`. The texts are part of the saved form, so changing one breaks the reading
 * of older data.
 */
#include "engine/records/ColumnRole.h"

#include <nlohmann/json.hpp>

#include "engine/records/KeyedCoding.h"

namespace mirovan {
std::string_view rawValue(ColumnRole role) {
    switch (role) {
        case ColumnRole::date: return "date";
        case ColumnRole::valueDate: return "valueDate";
        case ColumnRole::description: return "description";
        case ColumnRole::amount: return "amount";
        case ColumnRole::debit: return "debit";
        case ColumnRole::credit: return "credit";
        case ColumnRole::balance: return "balance";
        case ColumnRole::reference: return "reference";
        case ColumnRole::ignore: return "ignore";
    }
    return {};
}

void to_json(nlohmann::json& json, ColumnRole value) { json = KeyedCoding::encode(value); }

// `value` is assigned only once decoding has returned, so an exception leaves it as it was.
void from_json(const nlohmann::json& json, ColumnRole& value) {
    value = KeyedCoding::decodeRaw<ColumnRole>(json);
}
}  // namespace mirovan
