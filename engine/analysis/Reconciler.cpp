#include "engine/analysis/Reconciler.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/analysis/ConversionTexts.h"

namespace mirovan::Reconciler {
namespace {
using platform::Decimal;

struct Totals {
    Decimal net;
    Decimal in;
    Decimal out;
};

enum class Direction { statementOrder, reversed };

/// One way of reading the printed balances: a sign factor and a direction.
struct Reading {
    int factor = 1;
    Direction direction = Direction::statementOrder;
    std::int64_t checked = 0;
    std::int64_t matches = 0;
    std::vector<std::int64_t> mismatches;  // in statement order
    std::optional<Decimal> derivedOpening;
};

Totals totalsOf(std::span<const Transaction> transactions) {
    Totals totals;
    for (const Transaction& transaction : transactions) {
        totals.net += transaction.amount;
        // The sign alone tells money in from money out, without comparing two decimals.
        if (transaction.amount.sign() > 0) totals.in += transaction.amount;
        if (transaction.amount.isNegative()) totals.out -= transaction.amount;
    }
    return totals;
}

Decimal timesFactor(int factor, const Decimal& amount) { return factor < 0 ? -amount : amount; }

Reading readBalances(std::span<const Transaction> transactions, const std::optional<Decimal>& openingBalance,
                     int factor, Direction direction) {
    std::vector<const Transaction*> ordered;
    ordered.reserve(transactions.size());
    for (const Transaction& transaction : transactions) ordered.push_back(&transaction);
    if (direction == Direction::reversed) std::reverse(ordered.begin(), ordered.end());

    Reading reading;
    reading.factor = factor;
    reading.direction = direction;
    std::optional<Decimal> previous = openingBalance;
    Decimal pending;
    for (const Transaction* transaction : ordered) {
        pending += timesFactor(factor, transaction->amount);
        if (!transaction->balance) continue;
        if (previous) {
            ++reading.checked;
            if (*previous + pending == *transaction->balance) {
                ++reading.matches;
            } else {
                reading.mismatches.push_back(transaction->id);
            }
        } else {
            // Only the first balance of a statement without an opening balance: it sets the start.
            reading.derivedOpening = *transaction->balance - pending;
        }
        previous = transaction->balance;
        pending = Decimal();
    }
    if (direction == Direction::reversed) std::reverse(reading.mismatches.begin(), reading.mismatches.end());
    return reading;
}

/// The reading with the most matches; on a tie the earlier one, so the first sign factor
/// and the statement order win. No value when no transaction prints a balance.
std::optional<Reading> chooseReading(std::span<const Transaction> transactions,
                                     const std::optional<Decimal>& openingBalance, int firstFactor) {
    const bool anyBalance = std::any_of(
        transactions.begin(), transactions.end(), [](const Transaction& t) { return t.balance.has_value(); });
    if (!anyBalance) return std::nullopt;
    std::optional<Reading> chosen;
    for (const int factor : {firstFactor, -firstFactor}) {
        for (const Direction direction : {Direction::statementOrder, Direction::reversed}) {
            Reading reading = readBalances(transactions, openingBalance, factor, direction);
            if (!chosen || reading.matches > chosen->matches) chosen = std::move(reading);
        }
    }
    return chosen;
}

/// Whether the statement lists its newest line first: the direction the printed balances follow,
/// or, when none follows from another, the direction of the dates.
bool listsNewestFirst(std::span<const Transaction> transactions, const Reading& reading) {
    return reading.matches > 0 ? reading.direction == Direction::reversed
                               : transactions.front().date > transactions.back().date;
}

/// The transactions from the oldest to the newest.
std::vector<const Transaction*> oldestFirst(std::span<const Transaction> transactions,
                                            const Reading& reading) {
    std::vector<const Transaction*> ordered;
    ordered.reserve(transactions.size());
    for (const Transaction& transaction : transactions) ordered.push_back(&transaction);
    if (listsNewestFirst(transactions, reading)) std::reverse(ordered.begin(), ordered.end());
    return ordered;
}

std::optional<RunningBalanceEnds> endsOf(std::span<const Transaction> transactions, const Reading& reading) {
    const std::vector<const Transaction*> ordered = oldestFirst(transactions, reading);
    const auto printed = [](const Transaction* transaction) { return transaction->balance.has_value(); };
    const auto first = std::find_if(ordered.begin(), ordered.end(), printed);
    if (first == ordered.end()) return std::nullopt;
    const auto last = std::find_if(ordered.rbegin(), ordered.rend(), printed);

    // The lines before the first printed balance led up to it; those after the last follow from it.
    Decimal before;
    for (auto it = ordered.begin(); it != first + 1; ++it)
        before += timesFactor(reading.factor, (*it)->amount);
    Decimal after;
    for (auto it = ordered.rbegin(); it != last; ++it) after += timesFactor(reading.factor, (*it)->amount);
    return RunningBalanceEnds{.opening = *(*first)->balance - before, .closing = *(*last)->balance + after};
}

/// The running balance's opening and closing counted over the lines left out as well; an end is
/// absent where a line left out without an amount stands between it and its printed balance.
struct EndsWithLeftOut {
    std::optional<Decimal> opening;
    std::optional<Decimal> closing;
};

/// The ends of `endsOf` taken from the first and last lines that print a balance, kept or not.
EndsWithLeftOut endsWithLeftOut(std::span<const Transaction> transactions,
                                std::span<const LeftOutLine> leftOut, const Reading& reading) {
    // Every line in statement order, the lines left out among the transactions by their rows.
    std::vector<LeftOutLine> lines;
    lines.reserve(transactions.size() + leftOut.size());
    auto next = leftOut.begin();
    for (const Transaction& transaction : transactions) {
        while (next != leftOut.end() && !transaction.rowIndices.empty() &&
               next->rowIndex < transaction.rowIndices.front()) {
            lines.push_back(*next++);
        }
        lines.push_back({.amount = transaction.amount, .balance = transaction.balance});
    }
    lines.insert(lines.end(), next, leftOut.end());
    if (listsNewestFirst(transactions, reading)) std::reverse(lines.begin(), lines.end());

    const auto printed = [](const LeftOutLine& line) { return line.balance.has_value(); };
    const auto first = std::find_if(lines.begin(), lines.end(), printed);
    if (first == lines.end()) return {};
    const auto last = std::find_if(lines.rbegin(), lines.rend(), printed);
    // The sum of the amounts of the lines, or no value when one of them shows none.
    const auto sum = [&reading](auto begin, auto end) -> std::optional<Decimal> {
        Decimal total;
        for (auto it = begin; it != end; ++it) {
            if (!it->amount) return std::nullopt;
            total += timesFactor(reading.factor, *it->amount);
        }
        return total;
    };
    EndsWithLeftOut ends;
    if (const auto before = sum(lines.begin(), first + 1)) ends.opening = *first->balance - *before;
    if (const auto after = sum(lines.rbegin(), last)) ends.closing = *last->balance + *after;
    return ends;
}

Issue makeIssue(IssueKind kind, IssueSeverity severity, std::string message,
                std::optional<std::int64_t> transactionID = std::nullopt) {
    Issue issue;
    issue.kind = kind;
    issue.severity = severity;
    issue.message = std::move(message);
    issue.transactionID = transactionID;
    return issue;
}

Issue unbalancedIssue(std::string message) {
    return makeIssue(IssueKind::unbalanced, IssueSeverity::error, std::move(message));
}

/// Nothing can be checked of a statement whose lines left out the running balance cannot count:
/// worth more than a note, since they may change the totals.
Issue leftOutIssue() {
    return makeIssue(
        IssueKind::noBalancesFound, IssueSeverity::warning, std::string(ConversionTexts::linesLeftOut));
}

std::string totalsMessage(const Decimal& opening, std::size_t transactionCount,
                          const Decimal& computedClosing, const Decimal& closing, const Decimal& difference,
                          std::optional<std::string_view> currency) {
    std::string message(ConversionTexts::unbalancedStart);
    message += formatAmount(opening, currency);
    message += ConversionTexts::unbalancedAtStart;
    message += std::to_string(transactionCount);
    message += ConversionTexts::unbalancedComesTo;
    message += formatAmount(computedClosing, currency);
    message += ConversionTexts::unbalancedStatementSays;
    message += formatAmount(closing, currency);
    message += ConversionTexts::unbalancedDifference;
    message += formatAmount(difference, currency);
    message += ConversionTexts::unbalancedEnd;
    return message;
}

void appendMismatchIssues(const std::vector<std::int64_t>& mismatches, std::vector<Issue>& issues) {
    const std::size_t listed = std::min(mismatches.size(), maxListedMismatches);
    for (std::size_t index = 0; index < listed; ++index) {
        issues.push_back(makeIssue(IssueKind::runningBalanceMismatch,
                                   IssueSeverity::warning,
                                   std::string(ConversionTexts::runningBalanceMismatch),
                                   mismatches[index]));
    }
    if (mismatches.size() > maxListedMismatches) {
        issues.push_back(makeIssue(IssueKind::runningBalanceMismatch,
                                   IssueSeverity::warning,
                                   std::to_string(mismatches.size() - maxListedMismatches) +
                                       std::string(ConversionTexts::moreMismatchedLines)));
    }
}

Outcome reconcileExactly(const StatementInfo& info, std::span<const Transaction> transactions,
                         bool invertSign) {
    // 1. Totals; 2. the running-balance reading with the most matches; 3. the opening balance
    // to check from; 4. the status and its issue; 5. the running-balance warnings.
    const Totals totals = totalsOf(transactions);
    const int firstFactor = invertSign ? -1 : 1;
    const std::optional<Reading> reading = chooseReading(transactions, info.openingBalance, firstFactor);

    std::optional<Decimal> opening = info.openingBalance;
    if (!opening && reading) opening = reading->derivedOpening;
    // Lines left out still count in what the running balance gives: its ends are the first and
    // last lines that print a balance, kept or not, so the money they carry shows as a difference.
    const bool linesLeftOut = reading && !info.leftOutLines.empty();
    EndsWithLeftOut rowEnds;
    if (linesLeftOut) {
        rowEnds = endsWithLeftOut(transactions, info.leftOutLines, *reading);
        if (!info.openingBalance) opening = rowEnds.opening;
    }
    const bool endsUnknown = linesLeftOut && ((!info.openingBalance && !rowEnds.opening) ||
                                              (!info.closingBalance && !rowEnds.closing));

    Outcome outcome;
    Reconciliation& result = outcome.reconciliation;
    result.openingBalance = info.openingBalance;
    result.closingBalance = info.closingBalance;
    // Many bank files print only a running balance: its ends are the statement's balances.
    std::optional<RunningBalanceEnds> ends;
    if (reading && !info.openingBalance && !info.closingBalance) {
        if (!linesLeftOut) {
            ends = endsOf(transactions, *reading);
        } else if (!endsUnknown) {
            ends = RunningBalanceEnds{.opening = *rowEnds.opening, .closing = *rowEnds.closing};
        }
    }
    if (ends) {
        result.openingBalance = ends->opening;
        result.closingBalance = ends->closing;
        result.balancesFromRunningBalance = true;
    }
    result.totalIn = totals.in;
    result.totalOut = totals.out;
    if (reading) {
        result.runningBalancesChecked = reading->checked;
        result.runningBalanceMismatches = reading->mismatches;
    }
    const std::optional<std::string_view> currency =
        info.currency ? std::optional<std::string_view>(*info.currency) : std::nullopt;

    if (endsUnknown) {
        result.status = ReconciliationStatus::notCheckable();
        outcome.issues.push_back(leftOutIssue());
    } else if (opening && info.closingBalance) {
        const Decimal& closing = *info.closingBalance;
        std::optional<int> balancingFactor;
        for (const int factor : {firstFactor, -firstFactor}) {
            if (*opening + timesFactor(factor, totals.net) == closing) {
                balancingFactor = factor;
                break;
            }
        }
        if (balancingFactor && !invertSign && *balancingFactor == -1) {
            result.status = ReconciliationStatus::unbalanced(closing - (*opening + totals.net));
            result.computedClosing = *opening + totals.net;
            outcome.issues.push_back(unbalancedIssue(std::string(ConversionTexts::swapText)));
        } else if (balancingFactor) {
            result.status = ReconciliationStatus::balanced();
            result.computedClosing = *opening + timesFactor(*balancingFactor, totals.net);
        } else {
            // Neither reading balances: the figures are those of the lines as they are read, since
            // a total with the signs swapped is no sum of anything the user sees.
            const Decimal computed = *opening + timesFactor(firstFactor, totals.net);
            const Decimal difference = closing - computed;
            result.status = ReconciliationStatus::unbalanced(difference);
            result.computedClosing = computed;
            outcome.issues.push_back(unbalancedIssue(
                totalsMessage(*opening, transactions.size(), computed, closing, difference, currency)));
        }
    } else if (!reading || reading->checked == 0) {
        result.status = ReconciliationStatus::notCheckable();
        // A balance the statement shows (a printed one, or a running balance with nothing before
        // it to follow from) is on the totals card, so the issue must not call it missing.
        std::string_view sentence = ConversionTexts::noBalances;
        if (ends) {
            sentence = ConversionTexts::balancesFromTheLines;
        } else if (info.openingBalance || info.closingBalance || reading) {
            sentence = ConversionTexts::nothingToCompare;
        }
        outcome.issues.push_back(
            linesLeftOut ? leftOutIssue()
                         : makeIssue(IssueKind::noBalancesFound, IssueSeverity::info, std::string(sentence)));
    } else if (!invertSign && reading->factor == -1 && reading->matches > 0 && !totals.net.isZero()) {
        result.status = ReconciliationStatus::unbalanced(Decimal());
        outcome.issues.push_back(unbalancedIssue(std::string(ConversionTexts::swapText)));
    } else {
        result.status = reading->mismatches.empty() ? ReconciliationStatus::balanced()
                                                    : ReconciliationStatus::unbalanced(Decimal());
        if (info.openingBalance) {
            result.computedClosing = *info.openingBalance + timesFactor(reading->factor, totals.net);
        } else if (ends) {
            result.computedClosing = ends->opening + timesFactor(reading->factor, totals.net);
        }
        if (linesLeftOut && result.computedClosing && *result.computedClosing != *rowEnds.closing) {
            const Decimal difference = *rowEnds.closing - *result.computedClosing;
            result.status = ReconciliationStatus::unbalanced(difference);
            outcome.issues.push_back(unbalancedIssue(totalsMessage(*opening,
                                                                   transactions.size(),
                                                                   *result.computedClosing,
                                                                   *rowEnds.closing,
                                                                   difference,
                                                                   currency)));
        }
    }

    appendMismatchIssues(result.runningBalanceMismatches, outcome.issues);
    return outcome;
}
}  // namespace

// Each amount fits the decimal type, but a crafted statement can hold sums that do not: then
// nothing can be checked exactly, and the statement says so instead of failing.
Outcome reconcile(const StatementInfo& info, std::span<const Transaction> transactions, bool invertSign) {
    try {
        return reconcileExactly(info, transactions, invertSign);
    } catch (const platform::DecimalOverflow&) {
        Outcome outcome;
        outcome.reconciliation.status = ReconciliationStatus::notCheckable();
        outcome.reconciliation.openingBalance = info.openingBalance;
        outcome.reconciliation.closingBalance = info.closingBalance;
        outcome.issues.push_back(Issue{.kind = IssueKind::unreadableAmount,
                                       .severity = IssueSeverity::error,
                                       .message = std::string(ConversionTexts::amountsTooLarge)});
        return outcome;
    }
}

std::optional<RunningBalanceEnds> runningBalanceEnds(std::span<const Transaction> transactions,
                                                     bool invertSign) {
    try {
        const std::optional<Reading> reading = chooseReading(transactions, std::nullopt, invertSign ? -1 : 1);
        if (!reading) return std::nullopt;
        return endsOf(transactions, *reading);
    } catch (const platform::DecimalOverflow&) {
        return std::nullopt;
    }
}

std::string formatAmount(const platform::Decimal& amount, std::optional<std::string_view> currency) {
    std::string text = amount.formattedUnrounded(2, Decimal::Grouping::thousands);
    if (currency) {
        text += ' ';
        text += *currency;
    }
    return text;
}
}  // namespace mirovan::Reconciler
