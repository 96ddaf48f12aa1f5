#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/records/ReconciliationStatus.h"
#include "platform/Decimal.h"
#include "platform/HashAll.h"

namespace mirovan {
/// The result of the totals and running-balance checks.
struct Reconciliation {
    ReconciliationStatus status{};
    std::optional<platform::Decimal> openingBalance{};
    std::optional<platform::Decimal> closingBalance{};
    /// The statement prints neither balance: both are read from the running balances of its lines.
    bool balancesFromRunningBalance = false;
    std::optional<platform::Decimal> computedClosing{};  // opening balance plus the transactions
    platform::Decimal totalIn{};                         // the sum of the positive amounts
    platform::Decimal totalOut{};  // the sum of the negative amounts, as a positive number
    std::int64_t runningBalancesChecked = 0;
    std::vector<std::int64_t>
        runningBalanceMismatches{};  // ids of transactions whose balance does not follow
    friend bool operator==(const Reconciliation&, const Reconciliation&) = default;
};

void to_json(nlohmann::json& json, const Reconciliation& value);
void from_json(const nlohmann::json& json, Reconciliation& value);
}  // namespace mirovan

template <>
struct std::hash<mirovan::Reconciliation> {
    std::size_t operator()(const mirovan::Reconciliation& reconciliation) const noexcept {
        return platform::hashAll(reconciliation.status,
                                 reconciliation.openingBalance,
                                 reconciliation.closingBalance,
                                 reconciliation.balancesFromRunningBalance,
                                 reconciliation.computedClosing,
                                 reconciliation.totalIn,
                                 reconciliation.totalOut,
                                 reconciliation.runningBalancesChecked,
                                 reconciliation.runningBalanceMismatches);
    }
};
