#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/records/ColumnRole.h"
#include "engine/records/DateOrder.h"
#include "engine/records/NumberStyle.h"
#include "platform/HashAll.h"

namespace mirovan {
/// How a table is read: the role of each column, the date order, the number style and the sign.
struct LayoutMapping {
    std::vector<ColumnRole> roles{};  // entry i belongs to column i; a column past the end has no role
    DateOrder dateOrder = DateOrder::dmy;
    NumberStyle numberStyle{};
    bool invertSign = false;                    // card statement: flip the signs
    std::optional<std::int64_t> defaultYear{};  // for dates printed without a year
    std::string fingerprint{};                  // the layout key; "" when there is none
    friend bool operator==(const LayoutMapping&, const LayoutMapping&) = default;
};

void to_json(nlohmann::json& json, const LayoutMapping& value);
void from_json(const nlohmann::json& json, LayoutMapping& value);
}  // namespace mirovan

template <>
struct std::hash<mirovan::LayoutMapping> {
    std::size_t operator()(const mirovan::LayoutMapping& mapping) const noexcept {
        return platform::hashAll(mapping.roles,
                                 mapping.dateOrder,
                                 mapping.numberStyle,
                                 mapping.invertSign,
                                 mapping.defaultYear,
                                 mapping.fingerprint);
    }
};
