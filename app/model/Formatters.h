#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/records/StatementInfo.h"
#include "platform/Decimal.h"

// The one way the application writes amounts, counts, account numbers and periods. Amounts never pass
// through a double or the process locale.
namespace mirovan {
/// An amount as the views show it: at least two fraction digits and every one the amount was written
/// with, never rounded; "," between groups of three, a leading "-" when negative: "-1,234.50",
/// "-2.805".
[[nodiscard]] std::string moneyFormatter(const platform::Decimal& amount);
/// An amount the user may type back: as `moneyFormatter` without grouping: "-1234.50".
[[nodiscard]] std::string plainNumberFormatter(const platform::Decimal& amount);

/// "1 file", "3 files", "2 matches": the count, a space, then the singular for exactly 1, else the
/// plural (the singular + "s" when none is given).
[[nodiscard]] std::string countText(std::int64_t count, std::string_view word,
                                    std::optional<std::string_view> plural = std::nullopt);
/// "…" and the last four letters or digits of the account number; "—" when there is none.
[[nodiscard]] std::string accountText(std::optional<std::string_view> accountNumber);
/// "2024-01-01 to 2024-01-31", "from 2024-01-01", "to 2024-01-31" or "—".
[[nodiscard]] std::string periodText(const StatementInfo& info);
}  // namespace mirovan
