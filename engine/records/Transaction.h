/*
 * Holds one parsed entry of a statement and links it back to the table rows it came from.
 * Equality, hash and JSON form all cover the same nine members; equality follows a new member by
 * itself, while the hash and both JSON functions need it added by hand.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "engine/records/LocalDate.h"
#include "platform/Decimal.h"
#include "platform/HashAll.h"

namespace mirovan {
/// One statement line.
struct Transaction {
    std::int64_t id = 0;  // numbered from 0 in parser order
    LocalDate date{};
    std::optional<LocalDate> valueDate{};
    std::string description{};
    platform::Decimal amount{};  // positive for money in, negative for money out
    // Empty means no balance is known, which differs from a balance of zero.
    std::optional<platform::Decimal> balance{};
    std::optional<std::string> reference{};
    // Order counts in comparison: {3, 4} and {4, 3} are unequal.
    std::vector<std::int64_t> rowIndices{};  // positions in the table's rows; the first starts it
    std::int64_t page = 0;
    friend bool operator==(const Transaction&, const Transaction&) = default;
};

// The JSON library finds these by argument-dependent lookup, so they must stay in the namespace of
// the type.
void to_json(nlohmann::json& json, const Transaction& value);
void from_json(const nlohmann::json& json, Transaction& value);
}  // namespace mirovan

template <>
struct std::hash<mirovan::Transaction> {
    std::size_t operator()(const mirovan::Transaction& transaction) const noexcept {
        return platform::hashAll(transaction.id,
                                 transaction.date,
                                 transaction.valueDate,
                                 transaction.description,
                                 transaction.amount,
                                 transaction.balance,
                                 transaction.reference,
                                 transaction.rowIndices,
                                 transaction.page);
    }
};
