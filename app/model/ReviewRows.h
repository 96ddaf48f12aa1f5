#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

#include "app/model/TxEdit.h"
#include "app/model/TxSort.h"
#include "engine/records/ConversionResult.h"
#include "engine/records/Issue.h"
#include "engine/records/Transaction.h"

// The logic under the review pane: line edits, issue order and targets, and the rows of the
// transactions list. Pure functions; none keeps state or fails.
namespace mirovan {
/// `base` with the non-empty `edits` applied to its transactions and the totals checked again; with no
/// non-empty edit, `base` itself. The edits always apply to the engine's result, so removing one
/// restores the engine's values.
[[nodiscard]] ConversionResult applyEdits(const ConversionResult& base,
                                          const std::map<std::int64_t, TxEdit>& edits);

/// True when issue `a` is shown before `b`: the higher severity first, then the smaller position.
[[nodiscard]] bool issueComesBefore(const std::pair<std::size_t, Issue>& a,
                                    const std::pair<std::size_t, Issue>& b);
/// The issues in display order: errors, warnings, information, each in input order.
[[nodiscard]] std::vector<Issue> orderIssues(std::vector<Issue> issues);

/// The transaction an issue points at: its `transactionID` when a transaction has it, else the line
/// made from the row `rowIndex`, else the first line made from a later row; no value when none fits.
[[nodiscard]] std::optional<std::int64_t> issueTargetTransaction(std::optional<std::int64_t> transactionID,
                                                                 std::optional<std::int64_t> rowIndex,
                                                                 std::span<const Transaction> transactions);

/// The search text of each transaction, in the same order: description, date, grouped amount, plain
/// amount and reference, joined by U+0001, lower-cased and composed (NFC).
[[nodiscard]] std::vector<std::string> searchBlobs(std::span<const Transaction> transactions);
/// The form of a query that search texts are searched for: trimmed, lower-cased and composed.
[[nodiscard]] std::string searchNeedle(std::string_view query);
/// The transactions by booking date (`dateAscending` or `dateDescending`); equal dates keep their
/// order. `statement` keeps them as given.
[[nodiscard]] std::vector<Transaction> sortedRows(std::span<const Transaction> transactions, TxSort sort);
/// The transactions whose search text contains `query` (trimmed, lower-cased, compared by canonical
/// equivalence) in the order `sort` asks. `blobs` are reused when they are one per transaction.
[[nodiscard]] std::vector<Transaction> filteredSortedRows(std::span<const Transaction> transactions,
                                                          const std::vector<std::string>* blobs,
                                                          std::string_view query, TxSort sort);

/// Every transaction the reconciliation finds a running-balance mismatch in, and every one an issue
/// names.
[[nodiscard]] std::unordered_set<std::int64_t> flaggedTransactionIDs(const ConversionResult& result);
}  // namespace mirovan
