/*
 * Prepares the transaction list for review: applies the user's edits to a conversion result,
 * orders its issues, finds the line an issue points at, and searches and sorts the rows.
 * applyEdits works on a copy, runs the Reconciler again and passes the merged issues to
 * orderIssues, so totals and issues match the edited lines. For searching, searchBlobs makes one
 * text per transaction and filteredSortedRows looks in it for the query; both sides are reduced to
 * the same form by searchKey, without which they would not match.
 */
#include "app/model/ReviewRows.h"

#include <algorithm>
#include <functional>

#include "app/model/Formatters.h"
#include "engine/analysis/Reconciler.h"
#include "platform/Unicode.h"

namespace mirovan {
namespace {
// Names the kinds applyEdits drops before adding fresh ones. If the Reconciler reports a kind not
// listed here, the old issue stays beside the new one.
bool isReconciliationIssue(const Issue& issue) {
    return issue.kind == IssueKind::unbalanced || issue.kind == IssueKind::runningBalanceMismatch ||
           issue.kind == IssueKind::noBalancesFound;
}

// Only fields set in the edit are overwritten. The id, source rows and printed balance stay, so
// the line can still be found and its balance checked against the new amount.
void applyEdit(Transaction& transaction, const TxEdit& edit) {
    if (edit.date) transaction.date = *edit.date;
    if (edit.description) transaction.description = *edit.description;
    if (edit.amount) transaction.amount = *edit.amount;
}

/// Stable, so the statement position is the last key; `statement` leaves the rows as they are.
void sortByDate(std::vector<Transaction>& rows, TxSort sort) {
    switch (sort) {
        case TxSort::statement: return;
        case TxSort::dateAscending:
            std::stable_sort(rows.begin(), rows.end(), [](const Transaction& a, const Transaction& b) {
                return a.date < b.date;
            });
            return;
        case TxSort::dateDescending:
            // Swaps the operands instead of reversing an ascending sort, so lines of the same date
            // keep their statement order in this direction too.
            std::stable_sort(rows.begin(), rows.end(), [](const Transaction& a, const Transaction& b) {
                return b.date < a.date;
            });
            return;
    }
}

/// `isoText` of the date, written without the C library's formatting, which 40,000 lines feel.
void appendISODate(std::string& text, const LocalDate& date) {
    // The digit writer below has fixed widths of four and two. A larger value would lose its
    // leading digits and a negative one would give wrong characters, so such dates take the
    // general path.
    if (date.year < 0 || date.year > 9999 || date.month < 0 || date.month > 99 || date.day < 0 ||
        date.day > 99) {
        text += date.isoText();
        return;
    }
    // Writes from the highest place down, padding with zeros: 7 with a count of 2 gives 7 / 10 %
    // 10 = 0, then 7 / 1 % 10 = 7, so "07".
    const auto digits = [&](std::int64_t value, int count) {
        for (int place = count - 1; place >= 0; --place) {
            std::int64_t divisor = 1;
            for (int power = 0; power < place; ++power) divisor *= 10;
            text.push_back(static_cast<char>('0' + value / divisor % 10));
        }
    };
    digits(date.year, 4);
    text.push_back('-');
    digits(date.month, 2);
    text.push_back('-');
    digits(date.day, 2);
}

/// `moneyFormatter`'s text of an amount whose plain text has exactly two fraction digits.
void appendGrouped(std::string& text, std::string_view plain) {
    if (plain.starts_with('-')) {
        text.push_back('-');
        plain.remove_prefix(1);
    }
    // The last three characters are the point and two fraction digits, so fewer would make this
    // wrap around. For "1234.50" whole is 4, and only index 1 has a multiple of three digits left
    // before the point, giving "1,234.50". Index 0 is excluded so that "123.00" gets no leading
    // comma.
    const std::size_t whole = plain.size() - 3;
    for (std::size_t index = 0; index < plain.size(); ++index) {
        if (index != 0 && index < whole && (whole - index) % 3 == 0) text.push_back(',');
        text.push_back(plain[index]);
    }
}

/// The lower-cased, composed form in which search texts and queries meet.
std::string searchKey(std::string_view text) {
    return platform::Unicode::nfc(platform::Unicode::lowercased(text));
}

/// Appends `searchKey` of the text; plain ASCII, the usual case, without making any string.
void appendSearchKey(std::string& blob, std::string_view text) {
    // Must give the same bytes as searchKey. The short way does, because composing leaves ASCII
    // unchanged and only the case can differ.
    if (!platform::Unicode::isASCII(text)) {
        blob += searchKey(text);
        return;
    }
    for (const char c : text) blob.push_back(platform::Unicode::asciiLowercased(c));
}
}  // namespace

ConversionResult applyEdits(const ConversionResult& base, const std::map<std::int64_t, TxEdit>& edits) {
    // 1. Only non-empty edits count.
    const bool anyEdit =
        std::any_of(edits.begin(), edits.end(), [](const auto& entry) { return !entry.second.isEmpty(); });
    if (!anyEdit) return base;

    // 2. The edited lines.
    ConversionResult edited = base;
    for (Transaction& transaction : edited.transactions) {
        const auto found = edits.find(transaction.id);
        if (found != edits.end()) applyEdit(transaction, found->second);
    }

    // 3. The totals check again.
    Reconciler::Outcome outcome =
        Reconciler::reconcile(base.info, edited.transactions, base.mapping.invertSign);
    edited.reconciliation = std::move(outcome.reconciliation);

    // 4. Its issues replace the base's of the same kinds.
    std::vector<Issue> issues;
    issues.reserve(base.issues.size() + outcome.issues.size());
    for (const Issue& issue : base.issues) {
        if (!isReconciliationIssue(issue)) issues.push_back(issue);
    }
    for (Issue& issue : outcome.issues) issues.push_back(std::move(issue));
    edited.issues = orderIssues(std::move(issues));
    return edited;
}

// The severity that compares greater comes first, then the earlier position. Positions are unique,
// so no two entries tie and the unstable std::sort in orderIssues still gives one fixed order.
bool issueComesBefore(const std::pair<std::size_t, Issue>& a, const std::pair<std::size_t, Issue>& b) {
    if (a.second.severity != b.second.severity) return b.second.severity < a.second.severity;
    return a.first < b.first;
}

std::vector<Issue> orderIssues(std::vector<Issue> issues) {
    std::vector<std::pair<std::size_t, Issue>> positioned;
    positioned.reserve(issues.size());
    for (std::size_t position = 0; position < issues.size(); ++position) {
        positioned.emplace_back(position, std::move(issues[position]));
    }
    std::sort(positioned.begin(), positioned.end(), issueComesBefore);
    std::vector<Issue> ordered;
    ordered.reserve(positioned.size());
    for (auto& entry : positioned) ordered.push_back(std::move(entry.second));
    return ordered;
}

std::optional<std::int64_t> issueTargetTransaction(std::optional<std::int64_t> transactionID,
                                                   std::optional<std::int64_t> rowIndex,
                                                   std::span<const Transaction> transactions) {
    // 1. A transaction the issue names.
    if (transactionID) {
        // An id that no longer matches any line is not the end; the search goes on with the row.
        const bool exists = std::any_of(transactions.begin(), transactions.end(), [&](const Transaction& t) {
            return t.id == *transactionID;
        });
        if (exists) return transactionID;
    }
    // 2. Without a row nothing else can be found.
    if (!rowIndex) return std::nullopt;
    // 3. The line made from that row.
    for (const Transaction& transaction : transactions) {
        const auto& rows = transaction.rowIndices;
        if (std::find(rows.begin(), rows.end(), *rowIndex) != rows.end()) return transaction.id;
    }
    // 4. The first line made from a later row. A line made from no rows cannot follow a row, so it is
    // never a candidate (else it would win with the key 0 and point at an unrelated line).
    std::optional<std::int64_t> answer;
    // Holds a meaning only once answer is set, which is why answer is tested first below. For row
    // 7 and lines made from rows {3, 4}, {9} and {8, 10}, the keys are 3, 9 and 8: the first is
    // skipped and the third wins. On equal keys the earlier line stays.
    std::int64_t bestKey = 0;
    for (const Transaction& transaction : transactions) {
        if (transaction.rowIndices.empty()) continue;
        const std::int64_t key =
            *std::min_element(transaction.rowIndices.begin(), transaction.rowIndices.end());
        if (key < *rowIndex) continue;
        if (!answer || key < bestKey) {
            answer = transaction.id;
            bestKey = key;
        }
    }
    return answer;
}

std::vector<std::string> searchBlobs(std::span<const Transaction> transactions) {
    // Keeps fields apart, so a query can't match the end of one joined to the start of the next.
    static constexpr std::string_view separator = "\x01";
    std::vector<std::string> blobs;
    blobs.reserve(transactions.size());
    for (const Transaction& transaction : transactions) {
        std::string blob;
        blob.reserve(transaction.description.size() + 40);
        appendSearchKey(blob, transaction.description);
        blob += separator;
        appendISODate(blob, transaction.date);
        blob += separator;
        // The amount goes in twice, grouped and plain, so both "1,234.50" and "1234.50" find it.
        // appendGrouped needs exactly two fraction digits; other scales go through moneyFormatter.
        const std::string plain = transaction.amount.toString();
        if (transaction.amount.scale() == 2) {
            appendGrouped(blob, plain);
        } else {
            blob += moneyFormatter(transaction.amount);
        }
        blob += separator;
        blob += plain;
        blob += separator;
        if (transaction.reference) appendSearchKey(blob, *transaction.reference);
        blobs.push_back(std::move(blob));
    }
    return blobs;
}

std::string searchNeedle(std::string_view query) {
    return searchKey(platform::Unicode::trimSpaceOrLineBreak(query));
}

std::vector<Transaction> sortedRows(std::span<const Transaction> transactions, TxSort sort) {
    std::vector<Transaction> rows(transactions.begin(), transactions.end());
    sortByDate(rows, sort);
    return rows;
}

std::vector<Transaction> filteredSortedRows(std::span<const Transaction> transactions,
                                            const std::vector<std::string>* blobs, std::string_view query,
                                            TxSort sort) {
    const std::string needle = searchNeedle(query);
    std::vector<Transaction> kept;
    kept.reserve(transactions.size());
    if (needle.empty()) {
        kept.assign(transactions.begin(), transactions.end());
    } else {
        std::vector<std::string> computed;
        // Blobs are matched to transactions by index, so they must come from the same lines in the
        // same order. Only the count is checked here; after an edit the caller has to pass new
        // blobs or null.
        if (blobs == nullptr || blobs->size() != transactions.size()) {
            computed = searchBlobs(transactions);
            blobs = &computed;
        }
        // Built once for all lines. It keeps iterators into needle, which therefore has to outlive
        // it unchanged.
        const std::boyer_moore_horspool_searcher searcher(needle.begin(), needle.end());
        for (std::size_t index = 0; index < transactions.size(); ++index) {
            const std::string& blob = (*blobs)[index];
            if (std::search(blob.begin(), blob.end(), searcher) != blob.end()) {
                kept.push_back(transactions[index]);
            }
        }
    }
    sortByDate(kept, sort);
    return kept;
}

// Joins lines whose running balance doesn't follow with lines any issue names, whatever its
// severity; the set absorbs those found both ways. Issues that carry only a row index flag
// nothing. Pass the result of applyEdits to have the flags reflect the edits.
std::unordered_set<std::int64_t> flaggedTransactionIDs(const ConversionResult& result) {
    std::unordered_set<std::int64_t> flagged(result.reconciliation.runningBalanceMismatches.begin(),
                                             result.reconciliation.runningBalanceMismatches.end());
    for (const Issue& issue : result.issues) {
        if (issue.transactionID) flagged.insert(*issue.transactionID);
    }
    return flagged;
}
}  // namespace mirovan
