#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/records/LeftOutLine.h"
#include "engine/records/LocalDate.h"
#include "platform/Decimal.h"
#include "platform/HashAll.h"

namespace mirovan {
/// Facts about the statement as a whole; each is absent when not found.
struct StatementInfo {
    std::optional<std::string> bankName{};
    std::optional<std::string> accountNumber{};
    std::optional<std::string> currency{};
    std::optional<LocalDate> periodStart{};
    std::optional<LocalDate> periodEnd{};
    std::optional<platform::Decimal> openingBalance{};
    std::optional<platform::Decimal> closingBalance{};
    std::optional<std::int64_t> accountCount{};
    /// The lines the parser left out that print money, in row order, where the statement has a
    /// running balance and does not print both balances: its opening and closing count them.
    std::vector<LeftOutLine> leftOutLines{};
    friend bool operator==(const StatementInfo&, const StatementInfo&) = default;
};

void to_json(nlohmann::json& json, const StatementInfo& value);
void from_json(const nlohmann::json& json, StatementInfo& value);
}  // namespace mirovan

template <>
struct std::hash<mirovan::StatementInfo> {
    std::size_t operator()(const mirovan::StatementInfo& info) const noexcept {
        return platform::hashAll(info.bankName,
                                 info.accountNumber,
                                 info.currency,
                                 info.periodStart,
                                 info.periodEnd,
                                 info.openingBalance,
                                 info.closingBalance,
                                 info.accountCount,
                                 info.leftOutLines);
    }
};
