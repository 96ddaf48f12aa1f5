#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <nlohmann/json_fwd.hpp>

#include "platform/Decimal.h"
#include "platform/HashAll.h"

namespace mirovan {
/// A statement line the parser left out (its date or amount could not be read) with the money it
/// prints, so that the balances worked out from the running balance still count it.
struct LeftOutLine {
    std::int64_t rowIndex = 0;                   // the position of its first table row
    std::optional<platform::Decimal> amount{};   // signed as its transaction's would have been
    std::optional<platform::Decimal> balance{};  // the running balance printed on it
    friend bool operator==(const LeftOutLine&, const LeftOutLine&) = default;
};

void to_json(nlohmann::json& json, const LeftOutLine& value);
void from_json(const nlohmann::json& json, LeftOutLine& value);
}  // namespace mirovan

template <>
struct std::hash<mirovan::LeftOutLine> {
    std::size_t operator()(const mirovan::LeftOutLine& line) const noexcept {
        return platform::hashAll(line.rowIndex, line.amount, line.balance);
    }
};
