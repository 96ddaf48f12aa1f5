#pragma once

#include <span>
#include <vector>

#include "engine/records/ColumnSpan.h"
#include "engine/records/Issue.h"
#include "engine/records/LayoutMapping.h"
#include "engine/records/StatementInfo.h"
#include "engine/records/TableRow.h"
#include "engine/records/Transaction.h"

/// Turns the rows of a statement table into transactions, the statement facts it finds among
/// the rows, and issues. The rows are read once, top to bottom: a dated row starts a
/// transaction draft; undated rows continue it, give it its amount, or are headings, balance,
/// totals and page lines, repeated headers, or lines of pending sections and other accounts.
/// Every operation is pure apart from the current year, read from the process clock when
/// neither the statement nor the layout gives one.
namespace mirovan::StatementParser {
struct Result {
    std::vector<Transaction> transactions{};  // ids 0, 1, 2, … in list order
    StatementInfo info{};                     // the metadata with the balances and account count of the rows
    std::vector<Issue> issues{};              // in the order found
    friend bool operator==(const Result&, const Result&) = default;
};

/// Transactions, facts and issues of one table; never throws.
[[nodiscard]] Result parse(std::span<const ColumnSpan> columns, std::span<const TableRow> rows,
                           std::span<const TableRow> otherLines, const LayoutMapping& mapping);
/// The same for a caller that has already read the statement's facts: `facts` must be what
/// `MetadataExtractor::extract(rows, otherLines, std::nullopt, columns)` gives for the same table, so
/// they need not be read twice.
[[nodiscard]] Result parse(std::span<const ColumnSpan> columns, std::span<const TableRow> rows,
                           std::span<const TableRow> otherLines, const LayoutMapping& mapping,
                           StatementInfo facts);
/// A warning for each other line that reads as a row the table did not take: on or before the
/// last page of its rows, opening with a date printed as the rows print theirs and ending with
/// an amount. Such lines would otherwise lose their money without a word.
[[nodiscard]] std::vector<Issue> strayRowIssues(std::span<const TableRow> rows,
                                                std::span<const TableRow> otherLines,
                                                const LayoutMapping& mapping, const StatementInfo& info);
}  // namespace mirovan::StatementParser
