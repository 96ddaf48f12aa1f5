#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/records/Issue.h"
#include "engine/records/Reconciliation.h"
#include "engine/records/StatementInfo.h"
#include "engine/records/Transaction.h"
#include "platform/Decimal.h"

/// Checks whether a statement adds up: the opening balance plus the transactions against the
/// closing balance, and every printed running balance against the line before it. It never
/// corrects anything; it reports a status, the totals and plain-English issues.
namespace mirovan::Reconciler {
struct Outcome {
    Reconciliation reconciliation;
    /// The status issue first, then the running-balance warnings in statement order.
    std::vector<Issue> issues;
    friend bool operator==(const Outcome&, const Outcome&) = default;
};

/// Most running-balance mismatches reported one by one; the rest are counted in one issue.
inline constexpr std::size_t maxListedMismatches = 25;

/// Reads `openingBalance`, `closingBalance` and `currency` of `info` and the transactions in
/// statement order; `invertSign` says the amounts were read with money in and out swapped
/// on purpose (card statements). Pure.
[[nodiscard]] Outcome reconcile(const StatementInfo& info, std::span<const Transaction> transactions,
                                bool invertSign);

/// The opening and closing balance that a statement's printed running balances show.
struct RunningBalanceEnds {
    platform::Decimal opening;
    platform::Decimal closing;
    friend bool operator==(const RunningBalanceEnds&, const RunningBalanceEnds&) = default;
};

/// The balances of a statement that prints running balances on its lines, taken in date order
/// whatever order it lists them in: the closing balance is the one printed after the last
/// transaction, the opening one the first printed balance less the amounts up to it, both read
/// with the sign and direction the printed balances follow best (`invertSign` as for
/// `reconcile`). No value when no line prints a balance or the sums do not fit.
[[nodiscard]] std::optional<RunningBalanceEnds> runningBalanceEnds(std::span<const Transaction> transactions,
                                                                   bool invertSign);

/// An amount as the messages show it: at least two fraction digits and every one the amount was
/// written with, "," grouping and the currency code after a space when there is one: "1,234.50 EUR".
[[nodiscard]] std::string formatAmount(const platform::Decimal& amount,
                                       std::optional<std::string_view> currency);
}  // namespace mirovan::Reconciler
