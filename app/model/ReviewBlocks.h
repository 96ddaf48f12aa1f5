#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/records/ColumnRole.h"
#include "engine/records/ConversionResult.h"
#include "engine/records/DateOrder.h"
#include "engine/records/Issue.h"
#include "engine/records/IssueSeverity.h"
#include "engine/records/LayoutMapping.h"
#include "engine/records/Reconciliation.h"
#include "engine/records/StatementInfo.h"
#include "engine/records/Transaction.h"

// What the blocks of the review pane show, decided without a display: the widgets only draw it.
namespace mirovan {
/// A colour by meaning; the widgets map it to the palette.
enum class Tint { primary, secondary, accent, green, red, orange, yellow };

/// A tint laid over a background at an opacity from 0 to 1.
struct Fill {
    Tint tint = Tint::primary;
    double opacity = 1;
    friend bool operator==(const Fill&, const Fill&) = default;
};

/// A named system symbol in a colour.
struct Symbol {
    std::string_view name;
    Tint tint = Tint::primary;
    friend bool operator==(const Symbol&, const Symbol&) = default;
};

// Totals card.

struct TotalsFigure {
    std::string label;
    std::string value;  // money text, or "—" when the figure is missing
    Tint tint = Tint::primary;
    friend bool operator==(const TotalsFigure&, const TotalsFigure&) = default;
};

struct TotalsStatus {
    Symbol symbol;
    std::string label;
    std::string identifier;
    std::string explanation;
    friend bool operator==(const TotalsStatus&, const TotalsStatus&) = default;
};

/// Opening, money in, money out, closing and computed closing, always all five.
[[nodiscard]] std::array<TotalsFigure, 5> totalsFigures(const Reconciliation& reconciliation);
/// The status line; the difference keeps the sign the engine stored. `linesLeftOut`: lines of the
/// statement were left out, which is then why a statement can't be checked.
[[nodiscard]] TotalsStatus totalsStatus(const Reconciliation& reconciliation,
                                        const std::optional<std::string>& currency,
                                        bool linesLeftOut = false);
[[nodiscard]] std::string balanceSentence(std::int64_t runningBalancesChecked);
/// The balanced sentence when the statement prints no closing balance and only its running
/// balances could be checked.
[[nodiscard]] std::string runningBalanceSentence(std::int64_t runningBalancesChecked);
/// "Totals include your 3 edits."; none below one edit.
[[nodiscard]] std::optional<std::string> editNote(std::int64_t editedCount);

// Issues list.

inline constexpr std::int64_t collapsedIssueCount = 6;

[[nodiscard]] std::string issuesHeader(std::size_t issueCount);
/// All issues when expanded, else the first `collapsedCount`.
[[nodiscard]] std::span<const Issue> shownIssues(std::span<const Issue> issues, bool expanded,
                                                 std::int64_t collapsedCount = collapsedIssueCount);
/// "Show all 7 issues" or "Show fewer"; none when every issue fits while collapsed.
[[nodiscard]] std::optional<std::string> issuesToggleText(std::size_t issueCount, bool expanded,
                                                          std::int64_t collapsedCount = collapsedIssueCount);
/// True when the issue points at a line, by transaction id or table row.
[[nodiscard]] bool issueHasLine(const Issue& issue);
[[nodiscard]] std::string showLineLabel(const Issue& issue);
[[nodiscard]] Symbol severitySymbol(IssueSeverity severity);

// Header and banner.

struct HeaderFact {
    std::string label;
    std::string value;
    friend bool operator==(const HeaderFact&, const HeaderFact&) = default;
};

/// The bank's name, else the file's name.
[[nodiscard]] std::string headerTitle(std::string_view fileName, const StatementInfo& info);
/// Account, period, currency and file.
[[nodiscard]] std::array<HeaderFact, 4> headerFacts(std::string_view fileName, const StatementInfo& info);

// Columns bar.

inline constexpr std::array<ColumnRole, 9> allColumnRoles = {ColumnRole::date,
                                                             ColumnRole::valueDate,
                                                             ColumnRole::description,
                                                             ColumnRole::amount,
                                                             ColumnRole::debit,
                                                             ColumnRole::credit,
                                                             ColumnRole::balance,
                                                             ColumnRole::reference,
                                                             ColumnRole::ignore};
inline constexpr std::array<DateOrder, 3> allDateOrders = {DateOrder::dmy, DateOrder::mdy, DateOrder::ymd};

[[nodiscard]] std::string_view roleLabel(ColumnRole role);
[[nodiscard]] std::string_view dateOrderLabel(DateOrder order);
/// The header, or "Column " and the position counted from 1.
[[nodiscard]] std::string columnTitle(std::string_view header, std::size_t index);
/// "Column 2, Text: Description"; the header part only when there is one.
[[nodiscard]] std::string columnAccessibleLabel(std::string_view header, std::size_t index, ColumnRole role);
/// "detail.column." and the index counted from 0.
[[nodiscard]] std::string columnIdentifier(std::size_t index);
/// Cards only when the mapping has one role per column.
[[nodiscard]] bool showsColumnCards(const ConversionResult& result);
/// The trimmed cell of the first transaction's first row, or none.
[[nodiscard]] std::optional<std::string> sampleValue(const ConversionResult& result, std::size_t column);
/// What the columns bar says of remembering: for this bank's layout, or, where the layout key holds
/// no bank, for files with these columns.
[[nodiscard]] std::string_view columnsExplanation(const LayoutMapping& mapping);
[[nodiscard]] std::string_view savedLayoutText(const LayoutMapping& mapping);
/// "," only for the separator ","; "." for every other.
[[nodiscard]] std::string_view decimalChoice(const ConversionResult& result);

// Transaction rows.

struct RowState {
    bool flagged = false;
    bool edited = false;
    bool flashing = false;
    bool selected = false;
    std::optional<std::int64_t> page{};  // shown only when the list has a page column
};

struct RowMark {
    Symbol symbol;
    std::string_view tooltip;
    friend bool operator==(const RowMark&, const RowMark&) = default;
};

struct RowCells {
    std::string date;
    std::string description;
    std::optional<std::string> page;
    std::string amount;
    Tint amountTint = Tint::primary;
    std::string balance;
    friend bool operator==(const RowCells&, const RowCells&) = default;
};

[[nodiscard]] RowCells rowCells(const Transaction& tx, const RowState& state);
/// The longest money text of the lines' amounts and balances, which the list's money cells must
/// hold whole; empty without lines.
[[nodiscard]] std::string longestMoneyText(std::span<const Transaction> transactions);
/// The pencil for an edited line, else the warning for a flagged one, else none.
[[nodiscard]] std::optional<RowMark> rowMark(const RowState& state);
/// Flashing, selected, flagged, edited: the first that applies.
[[nodiscard]] std::optional<Fill> rowBackground(const RowState& state);
/// Red for a flagged line, else the accent for an edited one.
[[nodiscard]] std::optional<Tint> rowBar(const RowState& state);
[[nodiscard]] std::string rowAccessibleLabel(const Transaction& tx, const RowState& state);
inline constexpr std::string_view txRowIdentifier = "detail.txRow";
}  // namespace mirovan
