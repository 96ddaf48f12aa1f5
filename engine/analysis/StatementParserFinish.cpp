#include "engine/analysis/StatementParser.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <utility>

#include <sys/mman.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include "engine/analysis/StatementParserDetail.h"
#include "engine/analysis/StatementParserRun.h"
#include "engine/analysis/StatementParserTexts.h"
#include "platform/Unicode.h"

namespace mirovan::StatementParser::detail {
namespace {
namespace Texts = StatementParserTexts;
namespace Unicode = platform::Unicode;
using platform::Decimal;

// Dates taken from the line above are believed when at least this many drafts, and this
// share of them, have one.
constexpr std::size_t minimumInherited = 3;
constexpr std::size_t inheritedPercent = 15;
// A worked-out amount needs one direction to win this many pairs, by this factor.
constexpr std::int64_t minimumBalancePairs = 3;
constexpr std::int64_t balanceDominance = 4;
// One-decimal amounts are suspicious among at least this many two-decimal ones, by this factor.
constexpr std::int64_t minimumTwoDecimalAmounts = 10;
constexpr std::int64_t twoDecimalDominance = 10;
constexpr double blurryConfidence = 0.6;
constexpr std::size_t longestCheckNumber = 8;

std::string joinedLines(const DescriptionLines& lines) {
    std::string text;
    lines.forEach([&text](const std::string& line) {
        if (!text.empty()) text += ' ';
        text += line;
    });
    return text;
}

/// The lines joined and every run of white space made one space. Malformed bytes become U+FFFD,
/// as decoding and encoding again would make them.
std::string description(const DescriptionLines& lines, const std::optional<std::string>& reference) {
    std::size_t size = lines.size();
    lines.forEach([&size](const std::string& line) { size += line.size(); });
    std::string text;
    text.reserve(size);
    // A space is owed before the next piece once white space follows some text; the space
    // that joins two lines is white space like any other.
    bool spaceOwed = false;
    const auto append = [&](std::string_view piece) {
        if (spaceOwed) text.push_back(' ');
        spaceOwed = false;
        text.append(piece);
    };
    lines.forEach([&](const std::string& line) {
        if (!text.empty()) spaceOwed = true;
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(line.data());
        const auto length = static_cast<std::int32_t>(line.size());
        std::int32_t runStart = 0;  // the start of the run of plain characters not yet appended
        const auto endRun = [&](std::int32_t end) {
            if (end > runStart) {
                append(std::string_view(line).substr(static_cast<std::size_t>(runStart),
                                                     static_cast<std::size_t>(end - runStart)));
            }
        };
        for (std::int32_t index = 0; index < length;) {
            const std::int32_t start = index;
            if (bytes[index] < 0x80) {
                const std::uint8_t c = bytes[index++];
                if (c == ' ' || (c >= '\t' && c <= '\r')) {
                    endRun(start);
                    runStart = index;
                    if (!text.empty()) spaceOwed = true;
                }
                continue;
            }
            UChar32 c = 0;
            U8_NEXT(bytes, index, length, c);
            if (c >= 0 && !Unicode::isWhiteSpace(static_cast<char32_t>(c))) continue;
            endRun(start);
            runStart = index;
            if (c < 0) {
                append("\xEF\xBF\xBD");  // U+FFFD
            } else if (!text.empty()) {
                spaceOwed = true;
            }
        }
        endRun(length);
    });
    if (text.empty() && reference) {
        const std::u32string scalars = Unicode::decode(*reference);
        const bool checkNumber = std::ranges::all_of(scalars, isNumberCharacter) &&
                                 Unicode::characterCount(*reference) <= longestCheckNumber;
        text = (checkNumber ? "Check " : "Ref ") + *reference;
    }
    return text;
}

/// True when `description` gives the line back as it is: ASCII with single spaces between
/// words and no other white space.
bool isCollapsed(std::string_view line) {
    if (line.empty() || line.front() == ' ' || line.back() == ' ') return false;
    char previous = 0;
    for (const char c : line) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 || (c >= '\t' && c <= '\r') || (c == ' ' && previous == ' ')) return false;
        previous = c;
    }
    return true;
}

std::string lastCharacters(std::string_view text, std::size_t count) {
    const auto boundaries = Unicode::characterBoundaries(text);
    const std::size_t characters = boundaries.size() - 1;
    if (characters <= count) return std::string(text);
    return std::string(text.substr(boundaries[characters - count]));
}

Issue makeIssue(IssueKind kind, IssueSeverity severity, std::string message,
                std::optional<std::int64_t> rowIndex) {
    return Issue{.kind = kind, .severity = severity, .message = std::move(message), .rowIndex = rowIndex};
}

/// 1. Dates taken from the line above stand when enough lines have one; else the lines that
/// are nothing but an amount under another transaction go. Every line that took the date above
/// counts, also one that took a wrapped line from the transaction above it.
void settleInheritedDates(RunState& state, bool invertSign, std::vector<Issue>& issues) {
    auto& drafts = state.drafts;
    auto& notes = state.notes;
    const auto dated = static_cast<std::size_t>(std::ranges::count_if(notes, &DraftNote::tookDateAbove));
    if (dated == 0) return;
    if (dated >= minimumInherited && dated * 100 >= drafts.size() * inheritedPercent) {
        issues.push_back(makeIssue(IssueKind::inheritedDate,
                                   IssueSeverity::info,
                                   std::to_string(dated) + std::string(Texts::inheritedDates),
                                   std::nullopt));
        return;
    }
    std::size_t kept = 0;
    for (std::size_t index = 0; index < drafts.size(); ++index) {
        if (notes[index].inherited) {
            issues.push_back(makeIssue(
                IssueKind::unreadableDate,
                IssueSeverity::warning,
                std::string(Texts::leftOutWithoutDate) + Texts::quoted(joinedLines(notes[index].desc)),
                drafts[index].rowIndices.front()));
            const Decimal& amount = drafts[index].amount;
            state.leftOut.push_back(
                {.rowIndex = drafts[index].rowIndices.front(),
                 .amount = invertSign && !notes[index].signFinal ? amount.negated() : amount,
                 .balance = drafts[index].balance});
            continue;
        }
        if (kept != index) {
            drafts[kept] = std::move(drafts[index]);
            notes[kept] = std::move(notes[index]);
        }
        ++kept;
    }
    drafts.erase(drafts.begin() + static_cast<std::ptrdiff_t>(kept), drafts.end());
    notes.erase(notes.begin() + static_cast<std::ptrdiff_t>(kept), notes.end());
}

/// balance − previous balance, or no value when it does not fit.
std::optional<Decimal> step(const Transaction& previous, const Transaction& draft) {
    return draft.balance->subtracting(*previous.balance);
}

/// How the printed balances follow the amounts: pairs of neighbouring drafts where the change of
/// the later one (oldest first) or of the earlier one (newest first) is the step between their
/// balances, upwards or downwards (a card printing the balance owed).
struct BalanceFit {
    std::int64_t up = 0;
    std::int64_t down = 0;
    std::int64_t onlyThisOrder = 0;  // pairs that fit this order and not the other
};

/// 2. Missing amounts from the running balance, when the balances clearly run one way. On a list
/// printed oldest first a draft's change is its balance minus the one printed before it; newest
/// first, its balance minus the one printed after it. Two equal neighbouring changes fit both
/// orders, so only the pairs that fit one order tell which the list is.
void workOutAmounts(RunState& state, std::vector<Issue>& issues) {
    auto& drafts = state.drafts;
    auto& notes = state.notes;
    bool needed = false;
    for (std::size_t index = 0; index < drafts.size() && !needed; ++index)
        needed = !notes[index].hasAmount && drafts[index].balance;
    if (!needed || drafts.size() < 2) return;

    BalanceFit oldestFirst;
    BalanceFit newestFirst;
    const auto fits = [](BalanceFit& order, const Decimal& rise, const Decimal& change) {
        if (rise == change) {
            ++order.up;
            return true;
        }
        if (rise.negated() == change) {
            ++order.down;
            return true;
        }
        return false;
    };
    for (std::size_t index = 1; index < drafts.size(); ++index) {
        const Transaction& previous = drafts[index - 1];
        const Transaction& draft = drafts[index];
        if (!draft.balance || !previous.balance) continue;
        const auto rise = step(previous, draft);
        if (!rise) continue;
        const bool oldest = notes[index].hasAmount && fits(oldestFirst, *rise, draft.amount);
        const bool newest = notes[index - 1].hasAmount && fits(newestFirst, rise->negated(), previous.amount);
        if (oldest && !newest) ++oldestFirst.onlyThisOrder;
        if (newest && !oldest) ++newestFirst.onlyThisOrder;
    }
    const bool newestOrder = newestFirst.onlyThisOrder > oldestFirst.onlyThisOrder;
    const BalanceFit& chosen = newestOrder ? newestFirst : oldestFirst;
    const std::int64_t larger = std::max(chosen.up, chosen.down);
    const std::int64_t smaller = std::min(chosen.up, chosen.down);
    if (larger < minimumBalancePairs || larger < balanceDominance * smaller) return;

    for (std::size_t index = 0; index < drafts.size(); ++index) {
        Transaction& draft = drafts[index];
        if (notes[index].hasAmount || !draft.balance) continue;
        // The draft whose balance the change starts from: printed before it, or after it.
        const bool hasFrom = newestOrder ? index + 1 < drafts.size() : index > 0;
        if (!hasFrom) continue;
        const Transaction& from = drafts[newestOrder ? index + 1 : index - 1];
        if (!from.balance) continue;
        const auto rise = step(from, draft);
        if (!rise || rise->isZero()) continue;
        draft.amount = chosen.up >= chosen.down ? *rise : rise->negated();
        notes[index].hasAmount = true;
        const std::int64_t firstRow = draft.rowIndices.front();
        std::erase_if(issues, [firstRow](const Issue& issue) {
            return issue.kind == IssueKind::unreadableAmount && issue.rowIndex == firstRow;
        });
        issues.push_back(
            makeIssue(IssueKind::lowConfidenceText,
                      IssueSeverity::info,
                      std::string(Texts::amountFromBalance) + Texts::quoted(joinedLines(notes[index].desc)),
                      firstRow));
    }
}

/// Gives the whole pages of the list's unused room back to the system. The room holds no
/// transactions and none is added again, so the list keeps working; only its resident size drops.
void releaseUnusedRoom(std::vector<Transaction>& transactions) {
    static const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const auto start = reinterpret_cast<std::uintptr_t>(transactions.data() + transactions.size());
    const auto end = reinterpret_cast<std::uintptr_t>(transactions.data() + transactions.capacity());
    const std::uintptr_t first = (start + page - 1) / page * page;
    const std::uintptr_t last = end / page * page;
    if (last > first) (void)::madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

/// 3. One transaction per draft with an amount; the card-statement flip for unsettled signs.
/// The drafts are the transactions, closed up in place over those left out: no second list
/// is made.
std::vector<Transaction> buildTransactions(RunState& state, bool invertSign, std::vector<Issue>& issues) {
    constexpr std::size_t roomPerRelease = 4096;
    auto& drafts = state.drafts;
    auto& notes = state.notes;
    std::size_t kept = 0;
    for (std::size_t index = 0; index < drafts.size(); ++index) {
        Transaction& draft = drafts[index];
        DraftNote& note = notes[index];
        if (!note.hasAmount) {
            issues.push_back(makeIssue(IssueKind::unreadableAmount,
                                       IssueSeverity::warning,
                                       std::string(Texts::noAmountStart) + draft.date.isoText() + ": " +
                                           Texts::quoted(joinedLines(note.desc)),
                                       draft.rowIndices.front()));
            // Its balance still tells where the running balance stood.
            if (draft.balance)
                state.leftOut.push_back({.rowIndex = draft.rowIndices.front(), .balance = draft.balance});
            continue;
        }
        draft.id = static_cast<std::int64_t>(kept);
        // Most descriptions are one line already in their final form: it is taken as it is.
        if (note.desc.size() == 1 && isCollapsed(note.desc.front())) {
            draft.description = note.desc.takeBack();
        } else {
            draft.description = description(note.desc, draft.reference);
        }
        // The lines go as their description comes, so the two are not held in full at once.
        note.desc = {};
        if (invertSign && !note.signFinal) draft.amount = draft.amount.negated();
        if (kept != index) drafts[kept] = std::move(draft);
        ++kept;
    }
    drafts.erase(drafts.begin() + static_cast<std::ptrdiff_t>(kept), drafts.end());
    state.notes.clear();
    std::vector<Transaction> transactions = std::move(drafts);
    if (transactions.capacity() - transactions.size() >= roomPerRelease) releaseUnusedRoom(transactions);
    return transactions;
}

/// 4. The balances found among the rows, and the other accounts left out.
void settleAccounts(const RunState& state, std::size_t transactionCount, Result& result) {
    StatementInfo& info = result.info;
    if (!state.otherAccount) {
        if (!info.openingBalance) info.openingBalance = state.opening;
        if (!info.closingBalance) info.closingBalance = state.closing;
        return;
    }
    if (state.opening) info.openingBalance = state.opening;
    // The metadata's closing balance may be the other account's.
    info.closingBalance = state.closing;
    const auto known =
        std::ranges::count_if(state.knownAccounts, [](const std::string& entry) { return !entry.empty(); });
    const std::int64_t accountCount = std::max<std::int64_t>(known, 2);
    info.accountCount = accountCount;
    std::string ending;
    if (!state.knownAccounts.empty() && !state.knownAccounts.front().starts_with("opening-")) {
        ending = lastCharacters(state.knownAccounts.front(), 4);
    }
    result.issues.push_back(
        makeIssue(IssueKind::multipleAccounts,
                  IssueSeverity::info,
                  Texts::multipleAccounts(accountCount, ending, transactionCount, state.otherAccountCount),
                  std::nullopt));
}

/// 6. Amounts with one decimal among many with two may have lost a digit.
void warnCutOffAmounts(std::span<const TableRow> rows, const Columns& columns,
                       std::span<const Transaction> transactions, std::vector<Issue>& issues) {
    std::vector<std::pair<std::int64_t, std::string>> oneDecimal;
    std::int64_t twoCount = 0;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        for (const auto* set : {&columns.amount, &columns.debit, &columns.credit}) {
            for (std::size_t column : *set) {
                const std::string_view text = cellView(rows[index].cells, column);
                if (text.empty()) continue;
                const auto count = fractionDigitCount(text);
                if (count == 1) oneDecimal.emplace_back(static_cast<std::int64_t>(index), text);
                if (count == 2) ++twoCount;
            }
        }
    }
    if (twoCount < minimumTwoDecimalAmounts ||
        twoCount < twoDecimalDominance * static_cast<std::int64_t>(oneDecimal.size())) {
        return;
    }
    std::vector<bool> converted(rows.size(), false);
    for (const Transaction& transaction : transactions) {
        for (std::int64_t rowIndex : transaction.rowIndices) {
            if (rowIndex >= 0 && static_cast<std::size_t>(rowIndex) < rows.size()) {
                converted[static_cast<std::size_t>(rowIndex)] = true;
            }
        }
    }
    for (const auto& [rowIndex, text] : oneDecimal) {
        if (!converted[static_cast<std::size_t>(rowIndex)]) continue;
        issues.push_back(
            makeIssue(IssueKind::lowConfidenceText,
                      IssueSeverity::warning,
                      std::string(Texts::cutOffStart) + Texts::inQuotes(text) + std::string(Texts::cutOffEnd),
                      rowIndex));
    }
}

/// 7. Lines a blurry scan may have misread.
void warnBlurryLines(std::span<const TableRow> rows, std::span<const Transaction> transactions,
                     std::vector<Issue>& issues) {
    for (const Transaction& transaction : transactions) {
        if (transaction.rowIndices.empty()) continue;
        const std::int64_t first = transaction.rowIndices.front();
        if (first < 0 || static_cast<std::size_t>(first) >= rows.size()) continue;
        if (!(rows[static_cast<std::size_t>(first)].confidence < blurryConfidence)) continue;
        Issue issue = makeIssue(IssueKind::lowConfidenceText,
                                IssueSeverity::info,
                                std::string(Texts::blurryLine) + Texts::quoted(transaction.description),
                                first);
        issue.transactionID = transaction.id;
        issues.push_back(std::move(issue));
    }
}
}  // namespace

void finish(RunState& state, std::span<const TableRow> rows, const Columns& columns,
            const LayoutMapping& mapping, Result& result) {
    settleInheritedDates(state, mapping.invertSign, result.issues);
    workOutAmounts(state, result.issues);
    result.transactions = buildTransactions(state, mapping.invertSign, result.issues);
    settleAccounts(state, result.transactions.size(), result);
    // The lines left out go with the facts, in row order, for the reconciler to count where it
    // reads a balance from the running balance: never without one, nor with both balances printed.
    const bool bothPrinted = result.info.openingBalance && result.info.closingBalance;
    if (columns.balance.empty() || bothPrinted) state.leftOut.clear();
    std::ranges::stable_sort(state.leftOut, {}, &LeftOutLine::rowIndex);
    result.info.leftOutLines = std::move(state.leftOut);
    // 5. Pending lines left out.
    if (state.pendingCount >= 1) {
        result.issues.push_back(
            makeIssue(IssueKind::pendingIgnored,
                      IssueSeverity::info,
                      std::to_string(state.pendingCount) + std::string(Texts::pendingLeftOut),
                      std::nullopt));
    }
    warnCutOffAmounts(rows, columns, result.transactions, result.issues);
    warnBlurryLines(rows, result.transactions, result.issues);
}
}  // namespace mirovan::StatementParser::detail
