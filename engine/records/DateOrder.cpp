/*
 * Gives each order of day, month and year the text it is stored under in JSON, and converts both
 * ways through `KeyedCoding`; the texts must stay as saved data has them.
 */
#include "engine/records/DateOrder.h"

#include <nlohmann/json.hpp>

#include "engine/records/KeyedCoding.h"

namespace mirovan {
std::string_view rawValue(DateOrder order) {
    switch (order) {
        case DateOrder::dmy: return "dmy";
        case DateOrder::mdy: return "mdy";
        case DateOrder::ymd: return "ymd";
    }
    return {};
}

void to_json(nlohmann::json& json, DateOrder value) { json = KeyedCoding::encode(value); }

void from_json(const nlohmann::json& json, DateOrder& value) {
    value = KeyedCoding::decodeRaw<DateOrder>(json);
}
}  // namespace mirovan
