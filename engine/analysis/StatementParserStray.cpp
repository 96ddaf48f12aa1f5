#include "engine/analysis/StatementParser.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/analysis/StatementParserDetail.h"
#include "engine/analysis/StatementParserTexts.h"
#include "engine/text/AmountParser.h"
#include "engine/text/SectionKind.h"
#include "engine/text/StatementLabels.h"
#include "platform/Unicode.h"

namespace mirovan::StatementParser {
using namespace detail;
namespace {
namespace Texts = StatementParserTexts;

/// The punctuation of a date text, which tells "04.04." from "1/2/24" and "20240304".
std::string separatorsOf(std::string_view text) {
    std::string separators;
    for (const char c : text) {
        if (!platform::Unicode::isASCIIDigit(c) && !platform::Unicode::isASCIILetter(c)) separators += c;
    }
    return separators;
}

/// The space-separated pieces of `text`, empty ones dropped.
std::vector<std::string_view> piecesOf(std::string_view text) {
    std::vector<std::string_view> pieces;
    while (!text.empty()) {
        const std::size_t start = text.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        text.remove_prefix(start);
        const std::size_t end = std::min(text.find(' '), text.size());
        pieces.push_back(text.substr(0, end));
        text.remove_prefix(end);
    }
    return pieces;
}

bool isSkippedSection(SectionKind kind) {
    return kind == SectionKind::daily || kind == SectionKind::pending || kind == SectionKind::ignore;
}
}  // namespace

std::vector<Issue> strayRowIssues(std::span<const TableRow> rows, std::span<const TableRow> otherLines,
                                  const LayoutMapping& mapping, const StatementInfo& info) {
    std::vector<Issue> issues;
    const Columns columns = columnSets(mapping.roles, rows);
    // A table the parser cannot read at all has its own error.
    const bool readable = !columns.effectiveDate().empty() &&
                          !(columns.amount.empty() && columns.debit.empty() && columns.credit.empty());
    if (rows.empty() || !readable) return issues;

    // 1. How the rows print their dates, and the last page they reach: pages after it may hold
    // another table, left out on purpose.
    DateReader dates(mapping, info);
    std::set<std::string> dateShapes;
    std::int64_t lastPage = 0;
    for (const TableRow& row : rows) {
        lastPage = std::max(lastPage, row.page);
        const std::string_view text = cellView(row.cells, columns.effectiveDate().front());
        if (text.empty() || text.find(' ') != std::string_view::npos) continue;
        std::string shape = separatorsOf(text);
        if (!dateShapes.contains(shape) && dates.parseDate(text)) dateShapes.insert(std::move(shape));
    }
    if (dateShapes.empty()) return issues;

    // 2. Other lines up to that page, outside sections without transactions, that open with a
    // date printed as the rows print theirs and end with an amount: rows the table did not take.
    const std::string_view separator = mapping.numberStyle.decimalSeparator;
    const auto isAmount = [&](std::string_view text) {
        return AmountParser::parse(text, separator).has_value();
    };
    bool skipping = false;
    for (const TableRow& line : otherLines) {
        const std::vector<std::string_view> pieces = piecesOf(line.text);
        const bool dated = !pieces.empty() && dateShapes.contains(separatorsOf(pieces.front())) &&
                           dates.parseDate(pieces.front());
        if (!dated) {
            if (const std::optional<SectionKind> kind = classifySection(line.text))
                skipping = isSkippedSection(*kind);
            continue;
        }
        if (skipping || line.page > lastPage || pieces.size() < 2) continue;
        const bool endsWithAmount =
            isAmount(pieces.back()) || (pieces.size() > 2 && isAmount(std::string(pieces[pieces.size() - 2]) +
                                                                      " " + std::string(pieces.back())));
        if (!endsWithAmount || StatementLabels::classify(line.text)) continue;
        issues.push_back(Issue{.kind = IssueKind::unreadableAmount,
                               .severity = IssueSeverity::warning,
                               .message = std::string(Texts::amountUnreadable) + Texts::quoted(line.text)});
    }
    return issues;
}
}  // namespace mirovan::StatementParser
