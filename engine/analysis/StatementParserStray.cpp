#include "engine/analysis/StatementParser.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/analysis/StatementParserDetail.h"
#include "engine/analysis/StatementParserTexts.h"
#include "engine/text/AmountParser.h"
#include "engine/text/DateParser.h"
#include "engine/text/SectionKind.h"
#include "engine/text/StatementLabels.h"
#include "platform/Unicode.h"

namespace mirovan::StatementParser {
using namespace detail;
namespace {
namespace Texts = StatementParserTexts;

/// The characters of `text` that are neither ASCII letters nor digits.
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

/// The first `count` of `pieces` joined by single spaces.
std::string joinedPieces(std::span<const std::string_view> pieces, std::size_t count) {
    std::string text;
    for (std::size_t index = 0; index < count; ++index) {
        if (index > 0) text += ' ';
        text += pieces[index];
    }
    return text;
}

/// How a date is printed: how many pieces it takes ("12 Mar 2024" three) and its punctuation,
/// which tells "04.04." from "1/2/24" and "20240304".
struct DateShape {
    std::size_t pieces = 0;
    std::string separators{};
    friend auto operator<=>(const DateShape&, const DateShape&) = default;
};

constexpr std::size_t maxDatePieces = 3;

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
    std::set<DateShape> dateShapes;
    std::int64_t lastPage = 0;
    for (const TableRow& row : rows) {
        lastPage = std::max(lastPage, row.page);
        const std::vector<std::string_view> pieces =
            piecesOf(cellView(row.cells, columns.effectiveDate().front()));
        if (pieces.empty() || pieces.size() > maxDatePieces) continue;
        const std::string text = joinedPieces(pieces, pieces.size());
        DateShape shape{.pieces = pieces.size(), .separators = separatorsOf(text)};
        if (!dateShapes.contains(shape) && dates.parseDate(text)) dateShapes.insert(std::move(shape));
    }
    if (dateShapes.empty()) return issues;

    // 2. Other lines up to that page, outside sections without transactions, that open with a
    // date printed as the rows print theirs and end with an amount: rows the table did not take.
    const auto datePieces = [&](std::span<const std::string_view> pieces) -> std::optional<std::size_t> {
        for (const DateShape& shape : dateShapes) {
            if (pieces.size() < shape.pieces) continue;
            const std::string text = joinedPieces(pieces, shape.pieces);
            if (separatorsOf(text) == shape.separators && dates.parseDate(text)) return shape.pieces;
        }
        return std::nullopt;
    };
    const std::string_view separator = mapping.numberStyle.decimalSeparator;
    const auto isAmount = [&](std::string_view text) {
        return AmountParser::parse(text, separator).has_value();
    };
    bool skipping = false;
    for (const TableRow& line : otherLines) {
        const std::vector<std::string_view> pieces = piecesOf(line.text);
        const std::optional<std::size_t> date = datePieces(pieces);
        if (!date) {
            if (const std::optional<SectionKind> kind = classifySection(line.text))
                skipping = isSkippedSection(*kind);
            continue;
        }
        // A row prints a description and an amount after its date.
        const std::size_t after = pieces.size() - *date;
        if (skipping || line.page > lastPage || after < 2) continue;
        const bool endsWithAmount =
            isAmount(pieces.back()) || (after >= 3 && isAmount(std::string(pieces[pieces.size() - 2]) + " " +
                                                               std::string(pieces.back())));
        if (!endsWithAmount || StatementLabels::classify(line.text) || DateParser::isPeriodLine(line.text))
            continue;
        issues.push_back(Issue{.kind = IssueKind::unreadableAmount,
                               .severity = IssueSeverity::warning,
                               .message = std::string(Texts::amountUnreadable) + Texts::quoted(line.text)});
    }
    return issues;
}
}  // namespace mirovan::StatementParser
