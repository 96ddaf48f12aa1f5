/*
 * Turns conversion results into the texts, symbols and tints of the review pane: totals, issues,
 * header, columns and transaction rows. The functions are independent and hold no state; each
 * computes its answer from its arguments, so call order doesn't matter. Amounts go through
 * moneyFormatter, with moneyOrMissing standing in where a figure may be absent. Where several row
 * states apply at once, the order of the checks decides which one shows, and that order differs
 * between rowMark and the row's colours.
 */
#include "app/model/ReviewBlocks.h"

#include <algorithm>

#include "app/model/AppTexts.h"
#include "app/model/Formatters.h"
#include "engine/conversion/Converter.h"
#include "platform/Unicode.h"

namespace mirovan {
namespace {
std::string moneyOrMissing(const std::optional<platform::Decimal>& amount) {
    return amount ? moneyFormatter(*amount) : std::string(AppTexts::missingValue);
}
}  // namespace

// Only the opening and closing labels carry the source note. The computed closing is worked out
// rather than read, and the two totals are present in any reconciliation, so they skip
// moneyOrMissing.
std::array<TotalsFigure, 5> totalsFigures(const Reconciliation& reconciliation) {
    // Balances read from the lines' running balance say so, since the statement prints none.
    const std::string_view source =
        reconciliation.balancesFromRunningBalance ? AppTexts::fromRunningBalance : std::string_view();
    return {{
        {std::string(AppTexts::figureOpening) + std::string(source),
         moneyOrMissing(reconciliation.openingBalance),
         Tint::primary},
        {std::string(AppTexts::figureMoneyIn), moneyFormatter(reconciliation.totalIn), Tint::green},
        {std::string(AppTexts::figureMoneyOut), moneyFormatter(reconciliation.totalOut), Tint::primary},
        {std::string(AppTexts::figureClosing) + std::string(source),
         moneyOrMissing(reconciliation.closingBalance),
         Tint::primary},
        {std::string(AppTexts::figureComputedClosing),
         moneyOrMissing(reconciliation.computedClosing),
         Tint::primary},
    }};
}

// The balanced and unbalanced cases return from inside the switch. Not checkable leaves it and
// picks an explanation below, the only place where linesLeftOut matters. The identifier differs
// per case, so it tells the outcomes apart without the label.
TotalsStatus totalsStatus(const Reconciliation& reconciliation, const std::optional<std::string>& currency,
                          bool linesLeftOut) {
    // Without a printed closing balance only the running balances were checked.
    const bool printedClosing =
        reconciliation.closingBalance.has_value() && !reconciliation.balancesFromRunningBalance;
    switch (reconciliation.status.kind()) {
        case ReconciliationStatus::Case::balanced:
            return {{"checkmark.circle.fill", Tint::green},
                    std::string(AppTexts::balanced),
                    "detail.balancedBadge",
                    printedClosing ? balanceSentence(reconciliation.runningBalancesChecked)
                                   : runningBalanceSentence(reconciliation.runningBalancesChecked)};
        case ReconciliationStatus::Case::unbalanced: {
            // A missing difference becomes zero here and so takes the same label as a zero one,
            // rather than showing an amount of nothing.
            const auto difference = reconciliation.status.difference().value_or(platform::Decimal{});
            std::string label;
            if (difference.isZero()) {
                label = AppTexts::doesntAddUp;  // the engine's swapped-columns finding has no amount
            } else {
                label = std::string(AppTexts::offBy) + moneyFormatter(difference);
                // The currency is added only to a real amount: with "EUR" the label ends in "
                // EUR", without one it ends in the number.
                if (currency) {
                    label += ' ' + *currency;
                }
            }
            return {{"xmark.circle.fill", Tint::red},
                    std::move(label),
                    "detail.difference",
                    std::string(AppTexts::unbalancedExplanation)};
        }
        case ReconciliationStatus::Case::notCheckable: break;
    }
    // Balances the card shows as read from the running balance are there, yet check nothing; lines
    // left out are why, where there are some.
    std::string_view explanation = AppTexts::cantCheckExplanation;
    // Lines left out are tested first, so they win when the balances also came from the running
    // balance.
    if (linesLeftOut) {
        explanation = AppTexts::cantCheckLinesLeftOutExplanation;
    } else if (reconciliation.balancesFromRunningBalance) {
        explanation = AppTexts::cantCheckRunningBalanceExplanation;
    }
    return {{"questionmark.circle.fill", Tint::orange},
            std::string(AppTexts::cantCheck),
            "detail.cantCheckBadge",
            std::string(explanation)};
}

// The base sentence has no full stop, so the clause about running balances can be joined before it
// is added. With 0 checked the clause is dropped; with 1 it reads "1 running balance follows",
// with 5 "5 running balances follow".
std::string balanceSentence(std::int64_t runningBalancesChecked) {
    std::string sentence{AppTexts::balanceSentence};
    if (runningBalancesChecked >= 1) {
        sentence += ", and " + countText(runningBalancesChecked, "running balance") + " follow";
        // The verb takes its "s" exactly when the noun has none.
        if (runningBalancesChecked == 1) {
            sentence += 's';
        }
    }
    return sentence + '.';
}

std::string runningBalanceSentence(std::int64_t runningBalancesChecked) {
    return std::string(AppTexts::runningBalanceSentence) +
           countText(runningBalancesChecked, "running balance") +
           (runningBalancesChecked == 1 ? " follows from the line before it."
                                        : " follow from the lines before them.");
}

std::optional<std::string> editNote(std::int64_t editedCount) {
    if (editedCount < 1) {
        return std::nullopt;
    }
    return "Totals include your " + countText(editedCount, "edit") + ".";
}

std::string issuesHeader(std::size_t issueCount) { return "Issues (" + std::to_string(issueCount) + ")"; }

// The result is a view into the caller's issues, not a copy, so it is valid only as long as they
// are.
std::span<const Issue> shownIssues(std::span<const Issue> issues, bool expanded,
                                   std::int64_t collapsedCount) {
    if (expanded) {
        return issues;
    }
    // A negative count is raised to 0 before the cast, which would otherwise make it huge and show
    // the whole list. The min below keeps first() within the span, as asking for more than its
    // size is undefined.
    const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(collapsedCount, 0));
    return issues.first(std::min(issues.size(), limit));
}

// Needs the same collapsedCount as shownIssues, or the button and the list disagree. The fit is
// tested before expanded, so with a limit of 6 a list of 6 gets no button in either state, while 7
// gets one in both.
std::optional<std::string> issuesToggleText(std::size_t issueCount, bool expanded,
                                            std::int64_t collapsedCount) {
    if (static_cast<std::int64_t>(issueCount) <= collapsedCount) {
        return std::nullopt;
    }
    if (expanded) {
        return std::string(AppTexts::showFewer);
    }
    return "Show all " + std::to_string(issueCount) + " issues";
}

// Tells only that the issue names a line or row. issueTargetTransaction may still find no
// transaction for it.
bool issueHasLine(const Issue& issue) {
    return issue.transactionID.has_value() || issue.rowIndex.has_value();
}

std::string showLineLabel(const Issue& issue) {
    return std::string(AppTexts::showTheLineFor) + issue.message;
}

// Info shares the final return with any value outside the enumerators, so the function returns a
// symbol on every path. roleLabel and dateOrderLabel are built the same way.
Symbol severitySymbol(IssueSeverity severity) {
    switch (severity) {
        case IssueSeverity::error: return {"xmark.octagon.fill", Tint::red};
        case IssueSeverity::warning: return {"exclamationmark.triangle.fill", Tint::orange};
        case IssueSeverity::info: break;
    }
    return {"info.circle", Tint::secondary};
}

// Only an absent bank name falls back to the file name; a present one is used as it is.
std::string headerTitle(std::string_view fileName, const StatementInfo& info) {
    return info.bankName ? *info.bankName : std::string(fileName);
}

std::array<HeaderFact, 4> headerFacts(std::string_view fileName, const StatementInfo& info) {
    return {{
        {std::string(AppTexts::factAccount), accountText(info.accountNumber)},
        {std::string(AppTexts::factPeriod), periodText(info)},
        {std::string(AppTexts::factCurrency), info.currency.value_or(std::string(AppTexts::missingValue))},
        {std::string(AppTexts::factFile), std::string(fileName)},
    }};
}

std::string_view roleLabel(ColumnRole role) {
    switch (role) {
        case ColumnRole::date: return "Date";
        case ColumnRole::valueDate: return "Value date";
        case ColumnRole::description: return "Description";
        case ColumnRole::amount: return "Amount";
        case ColumnRole::debit: return "Money out (debit)";
        case ColumnRole::credit: return "Money in (credit)";
        case ColumnRole::balance: return "Balance";
        case ColumnRole::reference: return "Reference";
        case ColumnRole::ignore: break;
    }
    return "Ignore";
}

std::string_view dateOrderLabel(DateOrder order) {
    switch (order) {
        case DateOrder::dmy: return "Day/Month";
        case DateOrder::mdy: return "Month/Day";
        case DateOrder::ymd: break;
    }
    return "Year first";
}

std::string columnTitle(std::string_view header, std::size_t index) {
    if (!header.empty()) {
        return std::string(header);
    }
    return std::string(AppTexts::columnWord) + std::to_string(index + 1);
}

// Unlike columnTitle, this names the position even when there is a header, so two columns with the
// same header still read differently. Index 1 without a header gives position 2 and then the role.
std::string columnAccessibleLabel(std::string_view header, std::size_t index, ColumnRole role) {
    std::string label = std::string(AppTexts::columnWord) + std::to_string(index + 1);
    if (!header.empty()) {
        label += ", ";
        label += header;
    }
    return label + ": " + std::string(roleLabel(role));
}

// Counts from 0 while the visible titles count from 1: the column titled with 3 has an identifier
// ending in 2.
std::string columnIdentifier(std::size_t index) { return "detail.column." + std::to_string(index); }

// Roles and columns are paired by index, so differing counts would leave a column without a role
// or a role without a column.
bool showsColumnCards(const ConversionResult& result) {
    return result.mapping.roles.size() == result.table.columns.size();
}

// A sample is optional, so each step that could index past the data ends in none: no transactions,
// a first line made from no rows, a row outside the table, or a row with fewer cells than the
// column asked for. A blank cell gives none too.
std::optional<std::string> sampleValue(const ConversionResult& result, std::size_t column) {
    if (result.transactions.empty() || result.transactions.front().rowIndices.empty()) {
        return std::nullopt;
    }
    const auto row = result.transactions.front().rowIndices.front();
    if (row < 0 || static_cast<std::size_t>(row) >= result.table.rows.size()) {
        return std::nullopt;
    }
    const auto& cells = result.table.rows[static_cast<std::size_t>(row)].cells;
    if (column >= cells.size()) {
        return std::nullopt;
    }
    // Line breaks are part of the text; only spaces and tabs are trimmed.
    const auto trimmed = platform::Unicode::trimSpaceOrTab(cells[column]);
    if (trimmed.empty()) {
        return std::nullopt;
    }
    return std::string(trimmed);
}

// Makes the same test as savedLayoutText, so the two texts agree on whether a bank is named.
// Change the condition in both.
std::string_view columnsExplanation(const LayoutMapping& mapping) {
    return Converter::layoutKeyNamesBank(mapping.fingerprint) ? AppTexts::columnsExplanation
                                                              : AppTexts::columnsExplanationWithoutBank;
}

std::string_view savedLayoutText(const LayoutMapping& mapping) {
    return Converter::layoutKeyNamesBank(mapping.fingerprint) ? AppTexts::usingSavedLayout
                                                              : AppTexts::usingSavedLayoutWithoutBank;
}

// Returns a literal, not a view of the stored separator, so the answer outlives the result.
std::string_view decimalChoice(const ConversionResult& result) {
    return result.mapping.numberStyle.decimalSeparator == "," ? "," : ".";
}

RowCells rowCells(const Transaction& tx, const RowState& state) {
    RowCells cells;
    cells.date = tx.date.isoText();
    cells.description = tx.description;
    if (state.page) {
        cells.page = std::to_string(*state.page);
    }
    cells.amount = moneyFormatter(tx.amount);
    // Zero is not negative and keeps the primary tint.
    cells.amountTint = tx.amount.isNegative() ? Tint::red : Tint::primary;
    cells.balance = moneyOrMissing(tx.balance);
    return cells;
}

std::string longestMoneyText(std::span<const Transaction> transactions) {
    // The length `moneyFormatter` gives, counted without writing 40,000 texts: the sign, the whole
    // digits with a comma before each group of three, the point and the fraction digits.
    const auto length = [](const platform::Decimal& value) {
        int digits = 0;
        for (auto rest = value.mantissa(); rest != 0; rest /= 10) ++digits;
        // A value below one has no whole digits of its own but is written with a 0, hence at least
        // 1. For mantissa 123456 and scale 2 there are 6 digits, so whole is 4 and the length is 4
        // + 1 comma + 1 point + 2 = 8, as in "1,234.56". For mantissa 5 and scale 2, whole is 1
        // and the length 4, as in "0.05".
        const int whole = std::max(1, digits - value.scale());
        return (value.isNegative() ? 1 : 0) + whole + (whole - 1) / 3 + 1 + std::max(2, value.scale());
    };
    // Points into the caller's transactions, so the loop below must take each one by reference; a
    // copy would leave this dangling. Only the winner is formatted, once, at the end.
    const platform::Decimal* longest = nullptr;
    int longestLength = 0;
    const auto consider = [&](const platform::Decimal& value) {
        // Strictly greater, so the first of several equally long values is kept.
        if (const int candidate = length(value); candidate > longestLength) {
            longest = &value;
            longestLength = candidate;
        }
    };
    for (const Transaction& tx : transactions) {
        consider(tx.amount);
        if (tx.balance) consider(*tx.balance);
    }
    return longest == nullptr ? std::string() : moneyFormatter(*longest);
}

std::optional<RowMark> rowMark(const RowState& state) {
    // Edited comes before flagged here, the reverse of rowBackground and rowBar. A line that is
    // both gets the pencil on a red background with a red bar, so neither fact is hidden.
    if (state.edited) {
        return RowMark{{"pencil.circle.fill", Tint::accent}, AppTexts::youEditedThisLine};
    }
    if (state.flagged) {
        return RowMark{{"exclamationmark.triangle.fill", Tint::red}, AppTexts::needsALook};
    }
    return std::nullopt;
}

std::optional<Fill> rowBackground(const RowState& state) {
    // The passing states come first, since a flash or a selection on a flagged line would
    // otherwise not be seen. The red or accent of rowBar still marks such a line.
    if (state.flashing) {
        return Fill{Tint::yellow, 0.35};
    }
    if (state.selected) {
        return Fill{Tint::accent, 0.18};
    }
    if (state.flagged) {
        return Fill{Tint::red, 0.14};
    }
    if (state.edited) {
        return Fill{Tint::accent, 0.08};
    }
    return std::nullopt;
}

std::optional<Tint> rowBar(const RowState& state) {
    if (state.flagged) {
        return Tint::red;
    }
    if (state.edited) {
        return Tint::accent;
    }
    return std::nullopt;
}

// Speaks what the row otherwise shows by colour and symbol. A missing balance or page is left out
// rather than read as a placeholder, and an edited and flagged line gets both words, unlike the
// single mark of rowMark.
std::string rowAccessibleLabel(const Transaction& tx, const RowState& state) {
    std::string label = tx.date.isoText() + ", " + tx.description + ", amount " + moneyFormatter(tx.amount);
    if (tx.balance) {
        label += ", balance " + moneyFormatter(*tx.balance);
    }
    if (state.page) {
        label += ", page " + std::to_string(*state.page);
    }
    if (state.edited) {
        label += ", edited";
    }
    if (state.flagged) {
        label += ", needs a look";
    }
    return label;
}
}  // namespace mirovan
