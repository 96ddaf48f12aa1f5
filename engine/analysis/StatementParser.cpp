#include "engine/analysis/StatementParser.h"

#include <algorithm>
#include <limits>
#include <set>
#include <utility>

#include "engine/analysis/ColumnDetector.h"
#include "engine/analysis/MetadataExtractor.h"
#include "engine/analysis/StatementParserDetail.h"
#include "engine/analysis/StatementParserRun.h"
#include "engine/analysis/StatementParserTexts.h"
#include "engine/records/TextFold.h"
#include "engine/text/AmountParser.h"
#include "engine/text/DateParser.h"
#include "engine/text/SectionKind.h"
#include "engine/text/StatementLabels.h"
#include "platform/Clock.h"
#include "platform/Unicode.h"

namespace mirovan::StatementParser {
using namespace detail;
namespace {
namespace Texts = StatementParserTexts;
using platform::Decimal;
using LabelKind = StatementLabels::LineLabel::Kind;

// Only the first rows vote on the date order.
constexpr std::size_t dateSampleRows = 400;

Issue makeIssue(IssueKind kind, IssueSeverity severity, std::string message,
                std::optional<std::int64_t> rowIndex = std::nullopt) {
    return Issue{.kind = kind, .severity = severity, .message = std::move(message), .rowIndex = rowIndex};
}

std::string joined(std::string_view start, std::string_view quotedText) {
    return std::string(start) + Texts::quoted(quotedText);
}

bool hasLetter(std::string_view text) {
    return std::ranges::any_of(platform::Unicode::decode(text), platform::Unicode::isAlphabetic);
}

bool isBlank(std::string_view text) { return platform::Unicode::trimSpaceOrTab(text).empty(); }

/// The index of the first cell with more than spaces and tabs.
std::optional<std::size_t> firstFilledCell(const TableRow& row) {
    for (std::size_t index = 0; index < row.cells.size(); ++index) {
        if (!isBlank(row.cells[index])) return index;
    }
    return std::nullopt;
}

std::size_t filledCellCount(const TableRow& row) {
    return static_cast<std::size_t>(
        std::ranges::count_if(row.cells, [](const std::string& cell) { return !isBlank(cell); }));
}

std::optional<Issue> dateOrderWarning(std::span<const TableRow> rows, const Columns& columns,
                                      const LayoutMapping& mapping) {
    if (mapping.dateOrder == DateOrder::ymd) return std::nullopt;
    std::vector<std::string> samples;
    const auto sampleRows = rows.first(std::min(rows.size(), dateSampleRows));
    samples.reserve(sampleRows.size() * columns.effectiveDate().size());
    for (std::size_t column : columns.effectiveDate()) {
        for (const TableRow& row : sampleRows) {
            const std::string_view text = cellView(row.cells, column);
            if (!text.empty()) samples.emplace_back(text);
        }
    }
    if (!DateParser::inferOrder(samples).ambiguous) return std::nullopt;
    const bool numericDate = std::ranges::any_of(samples, [](const std::string& sample) {
        return DateParser::looksLikeDate(sample) && !hasLetter(sample);
    });
    if (!numericDate) return std::nullopt;
    std::string message(Texts::ambiguousOrderStart);
    message += mapping.dateOrder == DateOrder::mdy ? Texts::monthFirst : Texts::dayFirst;
    message += Texts::ambiguousOrderEnd;
    return makeIssue(IssueKind::ambiguousDateOrder, IssueSeverity::warning, std::move(message));
}

/// The facts' balances read again with each balance row's balance from its balance column, where
/// the row's text alone may hold other amounts and words after its label, and without the rows
/// read as transactions, whose text may quote a balance of its own.
MetadataExtractor::Balances balancesAsRead(std::span<const TableRow> rows,
                                           std::span<const TableRow> otherLines,
                                           std::span<const MetadataExtractor::RowBalance> balanceRows,
                                           std::span<const std::size_t> transactionRows) {
    std::vector<std::string_view> lines;
    lines.reserve(otherLines.size() + rows.size());
    for (const TableRow& line : otherLines) lines.emplace_back(line.text);
    for (const TableRow& row : rows) lines.emplace_back(row.text);
    return MetadataExtractor::detail::balancesOfLines(
        lines, otherLines.size(), std::nullopt, balanceRows, transactionRows);
}

/// The rows of the transactions, ascending.
std::vector<std::size_t> transactionRowsOf(std::span<const Transaction> drafts) {
    std::vector<std::size_t> indices;
    for (const Transaction& draft : drafts) {
        for (const std::int64_t index : draft.rowIndices) indices.push_back(static_cast<std::size_t>(index));
    }
    std::ranges::sort(indices);
    return indices;
}

/// What one row holds, read once before the loop decides what the row is. The texts are views
/// into the row, or into the loop's buffer for a line text joined from the cells.
struct Line {
    std::int64_t index = 0;
    std::string_view text{};
    std::string_view dateText{};
    std::optional<LocalDate> date{};
    RowAmount amount{};
    std::optional<Decimal> balance{};
    std::string description{};

    [[nodiscard]] bool dated() const { return date.has_value(); }
    [[nodiscard]] bool withAmount() const { return amount.amount.has_value(); }
};

/// Where the label test sends a row.
struct Route {
    enum class Kind {
        newDraft,
        continuation,
        labelLine,
        otherLine,  // a line of its own that is no transaction and names no balance: left out
    };
    Kind kind = Kind::newDraft;
    StatementLabels::LineLabel label{};
    std::optional<Decimal> value{};  // the balance a label line names
};

/// The row loop: reads the rows top to bottom into drafts, balances and counts.
class RowLoop {
public:
    RowLoop(std::span<const ColumnSpan> spans, std::span<const TableRow> rows, const LayoutMapping& mapping,
            const Columns& columns, const StatementInfo& info, std::optional<LocalDate> printedDate,
            std::vector<Issue>& issues)
        : m_rows(rows),
          m_mapping(mapping),
          m_columns(columns),
          m_dates(mapping, info, printedDate),
          m_issues(issues) {
        m_dates.settleYears(rows, columns.effectiveDate());
        for (std::size_t index = 0; index < spans.size(); ++index) {
            const ColumnSpan& span = spans[index];
            if (!isBlank(span.header)) m_headedWidth = index + 1;
            std::string folded = TextFold::fold(span.header);
            if (!folded.empty()) m_foldedHeaders.insert(std::move(folded));
            for (std::string& word : TextFold::words(span.header)) m_headerWords.insert(std::move(word));
        }
        // A row starts at most one draft: with room for them all, none is moved as rows are read.
        m_state.drafts.reserve(rows.size());
        m_state.notes.reserve(rows.size());
        m_minDescColumn = columns.description.empty() ? std::numeric_limits<std::size_t>::max()
                                                      : columns.description.front();
        // Delimited text is laid out with column i spanning i to i + 1.
        m_cellIndexed = spans.front().minX == 0 && spans.front().maxX - spans.front().minX == 1;
        if (info.accountNumber) {
            std::string digits = detail::numberCharacters(*info.accountNumber);
            if (platform::Unicode::decode(digits).size() >= 6)
                m_state.knownAccounts.push_back(std::move(digits));
        }
    }

    void read(std::size_t index);
    [[nodiscard]] detail::RunState& state() { return m_state; }
    [[nodiscard]] const DateReader& dates() const { return m_dates; }

private:
    void readLine(std::size_t index, Line& line);
    [[nodiscard]] bool isRepeatedHeader(const TableRow& row, const Line& line) const;
    [[nodiscard]] bool hasTextBesideDescription(const TableRow& row) const;
    /// A row whose only cells are a label left of the description column and a figure after it,
    /// beside at most a currency code: a line of its own, such as a total or a balance.
    [[nodiscard]] bool isLabelAndFigure(const TableRow& row) const;
    /// The row's balance is split across cells ("1,178.26" unquoted in a comma file), and its
    /// balance cell holds only a part of it.
    [[nodiscard]] bool balanceSpillsOver(const TableRow& row) const;
    [[nodiscard]] bool takeHeading(const TableRow& row, const Line& line);
    [[nodiscard]] Route routeByLabel(const TableRow& row, const Line& line);
    /// The row's figure is where the rows above leave the account: the last row's balance, or the
    /// opening balance with every amount since added (or, from a card's side, taken away).
    [[nodiscard]] bool continuesRunningTotal(const Line& line) const;
    /// `StatementLabels::classify`, once per distinct text.
    [[nodiscard]] const std::optional<StatementLabels::LineLabel>& labelOf(std::string_view text) {
        return m_labels.get(text, [](std::string_view label) { return StatementLabels::classify(label); });
    }
    void takeLabelLine(const Route& route, const Line& line);
    void startDraft(const TableRow& row, Line& line);
    void takeUndated(const TableRow& row, Line& line);
    void giveAmount(const TableRow& row, Line& line);
    void continueDraft(const TableRow& row, Line& line);
    void warnIfDateShaped(const Line& line);
    void warn(IssueKind kind, std::string_view start, const Line& line) {
        m_issues.push_back(makeIssue(kind, IssueSeverity::warning, joined(start, line.text), line.index));
    }
    /// Leaves a line with an amount out, keeping the money it prints for the balance check.
    void leaveOut(IssueKind kind, std::string_view start, const Line& line) {
        warn(kind, start, line);
        Decimal amount = *line.amount.amount;
        if (m_mapping.invertSign && !line.amount.signFinal) amount = amount.negated();
        m_state.leftOut.push_back({.rowIndex = line.index, .amount = amount, .balance = line.balance});
    }

    std::span<const TableRow> m_rows;
    const LayoutMapping& m_mapping;
    const Columns& m_columns;
    DateReader m_dates;
    std::vector<Issue>& m_issues;
    std::set<std::string> m_foldedHeaders;
    std::set<std::string> m_headerWords;
    std::size_t m_headedWidth = 0;  // the columns up to the last with a header
    std::size_t m_minDescColumn = 0;
    bool m_cellIndexed = false;
    std::string m_joinedText;  // the line text of the current row when it has no text of its own
    TextMemo<std::optional<StatementLabels::LineLabel>> m_labels;  // descriptions recur

    detail::RunState m_state;
    std::optional<SectionKind> m_skipSection;
    std::optional<Decimal> m_sectionSign;
    std::optional<std::size_t> m_awaiting;  // the draft that has a date but waits for its amount
};

void RowLoop::read(std::size_t index) {
    const TableRow& row = m_rows[index];
    // 1. Fully blank rows change nothing.
    // (Blank cells joined with spaces are blank too, so only the row's own text needs a look.)
    const bool blankCells =
        std::ranges::all_of(row.cells, [](const std::string& cell) { return isBlank(cell); });
    if (blankCells && isBlank(row.text)) return;

    // 2. Date, amount and balance.
    Line line;
    readLine(index, line);

    // 3. Repeated headers, section headings and account lines.
    if (!line.dated() && !line.withAmount()) {
        if (isRepeatedHeader(row, line)) return;
        if (takeHeading(row, line)) return;
    }
    // 4. Rows of another account are only counted.
    if (m_state.otherAccount) {
        if (line.dated() && line.withAmount()) ++m_state.otherAccountCount;
        return;
    }
    // 5. Rows of pending, daily-balance and other skipped sections.
    if (m_skipSection) {
        if (*m_skipSection == SectionKind::pending && line.dated() && line.withAmount())
            ++m_state.pendingCount;
        return;
    }
    // 6. and 7. Balance, totals and page labels.
    const Route route = routeByLabel(row, line);
    switch (route.kind) {
        case Route::Kind::newDraft: startDraft(row, line); return;
        case Route::Kind::continuation: takeUndated(row, line); return;
        case Route::Kind::labelLine: takeLabelLine(route, line); return;
        case Route::Kind::otherLine: return;
    }
}

void RowLoop::readLine(std::size_t index, Line& line) {
    const TableRow& row = m_rows[index];
    line.index = static_cast<std::int64_t>(index);
    if (row.text.empty()) {
        m_joinedText = lineText(row);
        line.text = m_joinedText;
    } else {
        line.text = row.text;
    }
    for (std::size_t column : m_columns.effectiveDate()) {
        line.dateText = cellView(row.cells, column);
        if (!line.dateText.empty()) break;
    }
    if (!line.dateText.empty()) line.date = m_dates.parseDate(line.dateText);
    // A scan reads a speck beside a stop as a colon or a comma, or as a stop of its own: a date or
    // figure that does not read is read again with its stops put right.
    std::span<const std::string> cells = row.cells;
    std::vector<std::string> mended;
    if (isRecognised(row)) {
        if (!line.date && !line.dateText.empty()) {
            if (const auto date = mendedRecognisedDate(line.dateText)) line.date = m_dates.parseDate(*date);
        }
        mended = mendedRecognisedCells(row, m_columns, m_mapping.numberStyle.decimalSeparator);
        if (!mended.empty()) cells = mended;
    }
    line.amount = rowAmount(cells, m_columns, m_mapping, m_sectionSign);
    line.balance = rowBalance(cells, m_columns.balance, m_mapping.numberStyle.decimalSeparator);
    line.description = joinedCells(row.cells, m_columns.description);
}

bool RowLoop::hasTextBesideDescription(const TableRow& row) const {
    for (std::size_t index = 0; index < row.cells.size(); ++index) {
        if (!isBlank(row.cells[index]) &&
            std::ranges::find(m_columns.description, index) == m_columns.description.end())
            return true;
    }
    return false;
}

bool RowLoop::isLabelAndFigure(const TableRow& row) const {
    std::vector<std::size_t> filled;
    for (std::size_t index = 0; index < row.cells.size(); ++index) {
        const std::string_view cell = cellView(row.cells, index);
        if (!cell.empty() && !MetadataExtractor::isCurrencyCode(cell)) filled.push_back(index);
    }
    if (filled.size() != 2 || filled[0] >= m_minDescColumn) return false;
    const std::string_view label = cellView(row.cells, filled[0]);
    const auto figure =
        AmountParser::parse(cellView(row.cells, filled[1]), m_mapping.numberStyle.decimalSeparator);
    return hasLetter(label) && !AmountParser::parse(label) && !DateParser::looksLikeDate(label) && figure &&
           figure->hasFraction;
}

bool RowLoop::balanceSpillsOver(const TableRow& row) const {
    if (m_columns.balance.empty()) return false;
    // A figure split over two cells makes its row wider than the header; a row that fills only
    // headed columns holds its balance whole, whatever numbers the columns after it hold
    // («…,Balance,Ref» with «…,1095.50,4711»). A table without headers says nothing either way.
    if (m_headedWidth > 0) {
        bool wider = false;
        for (std::size_t index = m_headedWidth; index < row.cells.size() && !wider; ++index)
            wider = !isBlank(row.cells[index]);
        if (!wider) return false;
    }
    const std::size_t last = *std::ranges::max_element(m_columns.balance);
    for (std::size_t index = last + 1; index < row.cells.size(); ++index) {
        if (detail::plainNumber(row.cells[index], m_mapping.numberStyle.decimalSeparator)) return true;
    }
    return false;
}

bool RowLoop::isRepeatedHeader(const TableRow& row, const Line& line) const {
    if (!m_foldedHeaders.empty()) {
        std::size_t kept = 0;
        std::size_t hits = 0;
        for (const std::string& cell : row.cells) {
            const std::string folded = TextFold::fold(cell);
            if (folded.empty()) continue;
            ++kept;
            if (m_foldedHeaders.contains(folded)) ++hits;
        }
        if (kept >= 2 && kept <= 2 * hits) return true;
    }

    if (m_headerWords.empty()) return false;
    const auto words = TextFold::words(line.text);
    if (words.size() < 2) return false;
    const auto headerCount = std::ranges::count_if(
        words, [this](const std::string& word) { return m_headerWords.contains(word); });
    return static_cast<double>(headerCount) >= 0.8 * static_cast<double>(words.size());
}

bool RowLoop::takeHeading(const TableRow& row, const Line& line) {
    const auto first = firstFilledCell(row);
    if (!first || *first >= m_minDescColumn) return false;
    if (const auto section = classifySection(line.text)) {
        m_awaiting.reset();
        switch (*section) {
            case SectionKind::credits:
                m_sectionSign = Decimal(1);
                m_skipSection.reset();
                break;
            case SectionKind::debits:
                m_sectionSign = Decimal(-1);
                m_skipSection.reset();
                break;
            case SectionKind::pending:
                // A row marked pending in its date cell, with a figure or a payee of its own, is that
                // row alone; the posted rows after it are no part of a pending section.
                if (line.balance || filledCellCount(row) >= 3) {
                    ++m_state.pendingCount;
                    return true;
                }
                m_skipSection = *section;
                break;
            case SectionKind::daily:
            case SectionKind::ignore: m_skipSection = *section; break;
            case SectionKind::posted: m_skipSection.reset(); break;
        }
        return true;
    }
    if (const auto identifier = accountLabel(line.text)) {
        auto& known = m_state.knownAccounts;
        const bool matches = std::ranges::any_of(known, [&identifier](const std::string& entry) {
            return entry.ends_with(*identifier) || identifier->ends_with(entry);
        });
        if (!matches) {
            known.push_back(*identifier);
            if (!m_state.drafts.empty()) m_state.otherAccount = true;
        }
        m_awaiting.reset();
        return true;
    }
    return false;
}

Route RowLoop::routeByLabel(const TableRow& row, const Line& line) {
    const std::string_view labelText = line.description.empty() ? line.text : line.description;
    auto label = labelOf(labelText);
    if (!label) {
        if (line.dated()) return {.kind = Route::Kind::newDraft};
        if (line.withAmount()) {
            label = labelOf(line.text);
        } else if (!line.description.empty() && hasTextBesideDescription(row)) {
            // A balance label beside the description ("Opening balance,1000.00", its label under
            // the dates) never makes its line a continuation of the description above.
            label = labelOf(line.text);
            if (label && label->kind != LabelKind::opening && label->kind != LabelKind::closing)
                label.reset();
            // Nor does any other label with its figure ("Total,234.56", "Saldo neu;1.234,56").
            if (!label && isLabelAndFigure(row)) return {.kind = Route::Kind::otherLine};
        }
        if (!label) return {.kind = Route::Kind::continuation};
    }
    const std::int64_t extra = StatementLabels::extraWords(labelText);
    bool isLabelLine = line.withAmount() ? extra < 2 : (line.balance.has_value() || extra < 2);

    const auto strongLabel = [&]() -> std::optional<Route> {
        const bool balanceLabel = label->kind == LabelKind::opening || label->kind == LabelKind::closing;
        if (balanceLabel && label->tier == 0 && extra <= 6 && (line.balance || line.withAmount())) {
            return Route{.kind = Route::Kind::labelLine,
                         .label = *label,
                         .value = line.balance ? line.balance : line.amount.amount};
        }
        return std::nullopt;
    };
    const auto labelLineOrRow = [&]() -> Route {
        if (!isLabelLine && label->kind == LabelKind::closing && line.dated() && continuesRunningTotal(line))
            isLabelLine = true;
        if (!isLabelLine) {
            if (label->kind == LabelKind::opening || label->kind == LabelKind::closing)
                m_state.balanceNamedInTransaction = true;
            return {.kind = line.dated() ? Route::Kind::newDraft : Route::Kind::continuation};
        }
        std::optional<Decimal> value = line.balance ? line.balance : line.amount.amount;
        if (!value) {
            const auto loose = AmountParser::parseLoose(line.text, m_mapping.numberStyle.decimalSeparator);
            if (!loose.empty()) value = loose.back().value;
        }
        return {.kind = Route::Kind::labelLine, .label = *label, .value = value};
    };

    switch (label->kind) {
        case LabelKind::totals:
            if (line.dated()) return extra > 0 ? Route{.kind = Route::Kind::newDraft} : labelLineOrRow();
            isLabelLine = true;
            break;
        case LabelKind::page:
            if (line.dated()) return {.kind = Route::Kind::newDraft};
            break;
        case LabelKind::opening:
        case LabelKind::closing:
            if (line.dated()) return labelLineOrRow();
            break;
    }
    if (auto route = strongLabel()) return *route;
    return labelLineOrRow();
}

bool RowLoop::continuesRunningTotal(const Line& line) const {
    const std::optional<Decimal> figure = line.balance ? line.balance : line.amount.amount;
    const auto& drafts = m_state.drafts;
    if (!figure || drafts.empty()) return false;
    if (drafts.back().balance) return *drafts.back().balance == *figure;
    if (!m_state.opening) return false;
    std::optional<Decimal> sum = Decimal{};
    for (std::size_t index = 0; index < drafts.size() && sum; ++index) {
        if (!m_state.notes[index].hasAmount) return false;
        sum = sum->adding(drafts[index].amount);
    }
    if (!sum) return false;
    const std::optional<Decimal> added = m_state.opening->adding(*sum);
    const std::optional<Decimal> takenAway = m_state.opening->subtracting(*sum);
    return added == figure || takenAway == figure;
}

void RowLoop::takeLabelLine(const Route& route, const Line& line) {
    StatementLabels::LineLabel label = route.label;
    const auto& value = route.value;
    const bool balanceLabel = label.kind == LabelKind::opening || label.kind == LabelKind::closing;
    if (balanceLabel && line.balance && !balanceSpillsOver(m_rows[static_cast<std::size_t>(line.index)])) {
        m_state.balanceRows.push_back({.row = static_cast<std::size_t>(line.index), .value = *line.balance});
    }
    const std::string_view labelText = line.description.empty() ? line.text : line.description;
    if (label.kind == LabelKind::opening && label.tier == 0 && !m_state.drafts.empty() && m_state.opening &&
        m_state.openingTier == 0) {
        // A second opening balance after transactions starts another account.
        m_state.knownAccounts.push_back("opening-" + std::to_string(m_state.drafts.size()));
        m_state.openingTier = 0;
        m_state.otherAccount = true;
        return;
    }
    if (label.kind == LabelKind::closing && label.tier == 0 && m_state.drafts.empty() && !m_state.opening) {
        // A bare "Kontostand" above the first transaction is the balance the statement starts from.
        const auto words = TextFold::words(labelText);
        const auto has = [&words](std::string_view word) {
            return std::ranges::find(words, word) != words.end();
        };
        if (has("kontostand") && !has("neuer") && !has("alter") && !has("neu") && !has("alt")) {
            label = {.kind = LabelKind::opening, .tier = 0};
        }
    }
    m_awaiting.reset();
    if (!value) return;
    switch (label.kind) {
        case LabelKind::opening:
            if (!m_state.opening || label.tier < m_state.openingTier) {
                m_state.opening = value;
                m_state.openingTier = label.tier;
            }
            return;
        case LabelKind::closing:
            if (!m_state.closing || label.tier <= m_state.closingTier) {
                m_state.closing = value;
                m_state.closingTier = label.tier;
            }
            return;
        case LabelKind::totals:
        case LabelKind::page: return;
    }
}

void RowLoop::startDraft(const TableRow& row, Line& line) {
    if (!line.withAmount() && line.amount.unreadable) {
        warn(IssueKind::unreadableAmount, Texts::amountUnreadable, line);
    }
    Transaction draft{
        .date = *line.date,
        .amount = line.amount.amount.value_or(platform::Decimal{}),
        .balance = line.balance,
        .rowIndices = {line.index},
        .page = row.page,
    };
    DraftNote note{
        .hasAmount = line.withAmount(),
        .signFinal = line.withAmount() && line.amount.signFinal,
    };
    if (!line.description.empty()) note.desc.push_back(std::move(line.description));
    if (std::string reference = joinedCells(row.cells, m_columns.reference); !reference.empty()) {
        draft.reference = std::move(reference);
    }
    m_state.drafts.push_back(std::move(draft));
    m_state.notes.push_back(std::move(note));
    if (line.withAmount()) {
        m_awaiting.reset();
    } else {
        m_awaiting = m_state.drafts.size() - 1;
    }
    if (!m_columns.date.empty()) {
        for (std::size_t column : m_columns.valueDate) {
            const std::string_view text = cellView(row.cells, column);
            if (text.empty()) continue;
            m_state.drafts.back().valueDate = m_dates.parseDate(text);
            break;
        }
    }
}

void RowLoop::takeUndated(const TableRow& row, Line& line) {
    // A line that prints a date is a line of its own: when the date does not read (no such day,
    // or not in the chosen order), it never takes the date or the amount of the line above.
    if (!line.dateText.empty() && line.withAmount()) {
        leaveOut(IssueKind::unreadableDate, Texts::dateUnreadable, line);
        return;
    }
    if (line.withAmount()) {
        giveAmount(row, line);
    } else {
        continueDraft(row, line);
    }
}

void RowLoop::warnIfDateShaped(const Line& line) {
    // A date-shaped text that gives no date (29/02 of a common year, or month first in a
    // day-first statement) would otherwise make the row undated without a word.
    if (!line.dateText.empty() && DateParser::looksLikeDate(line.dateText)) {
        warn(IssueKind::unreadableDate, Texts::dateNotRead, line);
    }
}

void RowLoop::giveAmount(const TableRow& row, Line& line) {
    auto& drafts = m_state.drafts;
    if (m_awaiting) {
        Transaction& draft = drafts[*m_awaiting];
        DraftNote& note = m_state.notes[*m_awaiting];
        draft.amount = *line.amount.amount;
        note.hasAmount = true;
        note.signFinal = line.amount.signFinal;
        if (!draft.balance) draft.balance = line.balance;
        if (!line.description.empty()) note.desc.push_back(std::move(line.description));
        draft.rowIndices.push_back(line.index);
        m_awaiting.reset();
        return;
    }
    if (drafts.empty() || m_columns.description.empty()) {
        leaveOut(IssueKind::unreadableDate, Texts::leftOutWithoutDate, line);
        return;
    }
    Transaction draft{
        .date = drafts.back().date,
        .amount = *line.amount.amount,
        .balance = line.balance,
        .rowIndices = {line.index},
        .page = row.page,
    };
    DraftNote note{
        .hasAmount = true,
        .signFinal = line.amount.signFinal,
        .inherited = true,
        .tookDateAbove = true,
    };
    if (!line.description.empty()) note.desc.push_back(std::move(line.description));
    if (std::string reference = joinedCells(row.cells, m_columns.reference); !reference.empty()) {
        draft.reference = std::move(reference);
    }
    // A description line just above that the previous transaction took is this line's own
    // first line: statements that print the amount on the last line of a wrapped description.
    Transaction& last = drafts.back();
    DraftNote& lastNote = m_state.notes.back();
    if (lastNote.hasAmount && last.rowIndices.size() >= 2 && lastNote.desc.size() >= 2 &&
        last.rowIndices.back() == line.index - 1) {
        note.desc.push_front(lastNote.desc.takeBack());
        draft.rowIndices.insert(draft.rowIndices.begin(), last.rowIndices.back());
        last.rowIndices.pop_back();
        note.inherited = false;
    }
    drafts.push_back(std::move(draft));
    m_state.notes.push_back(std::move(note));
}

void RowLoop::continueDraft(const TableRow& row, Line& line) {
    warnIfDateShaped(line);
    if (!m_cellIndexed) {
        const auto first = firstFilledCell(row);
        if (first && *first < m_minDescColumn) return;
    }
    if (m_state.drafts.empty()) return;
    std::string text = std::move(line.description);
    if (text.empty()) {
        // The fall-back text: every cell but the date and balance ones.
        const auto& dates = m_columns.effectiveDate();
        const auto& balances = m_columns.balance;
        for (std::size_t index = 0; index < row.cells.size(); ++index) {
            if (std::ranges::find(dates, index) != dates.end() ||
                std::ranges::find(balances, index) != balances.end()) {
                continue;
            }
            const std::string_view cell = cellView(row.cells, index);
            if (cell.empty()) continue;
            if (!text.empty()) text += ' ';
            text += cell;
        }
    }
    if (!text.empty()) m_state.notes.back().desc.push_back(std::move(text));
    m_state.drafts.back().rowIndices.push_back(line.index);
}
}  // namespace

Result parse(std::span<const ColumnSpan> columns, std::span<const TableRow> rows,
             std::span<const TableRow> otherLines, const LayoutMapping& mapping) {
    // 1. The statement's facts.
    return parse(columns,
                 rows,
                 otherLines,
                 mapping,
                 MetadataExtractor::extract(rows, otherLines, std::nullopt, columns));
}

Result parse(std::span<const ColumnSpan> columns, std::span<const TableRow> rows,
             std::span<const TableRow> otherLines, const LayoutMapping& mapping, StatementInfo facts) {
    // 2. A table to read; 3. the columns the rows need; 4. the date-order warning; 5. the row
    // loop; 6. the balances of balance rows as their balance column prints them, and none from a
    // transaction's own text; 7. the finishing steps; 8. the year read from the clock.
    Result result{.info = std::move(facts)};
    if (columns.empty() || rows.empty()) {
        result.issues.push_back(
            makeIssue(IssueKind::noTableFound, IssueSeverity::error, std::string(Texts::noTable)));
        return result;
    }
    Columns sets = columnSets(mapping.roles, rows);
    if (sets.effectiveDate().empty()) {
        result.issues.push_back(
            makeIssue(IssueKind::missingColumnRole, IssueSeverity::error, std::string(Texts::noDateColumn)));
        return result;
    }
    if (sets.amount.empty() && sets.debit.empty() && sets.credit.empty()) {
        result.issues.push_back(makeIssue(
            IssueKind::missingColumnRole, IssueSeverity::error, std::string(Texts::noAmountColumn)));
        return result;
    }
    if (auto warning = dateOrderWarning(rows, sets, mapping)) result.issues.push_back(std::move(*warning));
    sets.repeating = repeatingColumns(sets, rows, mapping.numberStyle.decimalSeparator);
    sets.conversions = conversionColumns(sets, rows, mapping.numberStyle.decimalSeparator);

    // The statement's date as the lines print it, for rows printed without a year when the period gives none.
    std::optional<LocalDate> printedDate;
    if (!result.info.periodEnd && !result.info.periodStart && mapping.defaultYear) {
        printedDate = ColumnDetector::latestDatePrinted(otherLines, mapping.dateOrder, *mapping.defaultYear);
    }
    RowLoop loop(columns, rows, mapping, sets, result.info, printedDate, result.issues);
    for (std::size_t index = 0; index < rows.size(); ++index) loop.read(index);
    // Without a transaction that names a balance, the facts read every balance already as they
    // would be read without the transactions' rows.
    const std::vector<std::size_t> transactionRows = loop.state().balanceNamedInTransaction
                                                         ? transactionRowsOf(loop.state().drafts)
                                                         : std::vector<std::size_t>{};
    if (!loop.state().balanceRows.empty() || !transactionRows.empty()) {
        const MetadataExtractor::Balances printed =
            balancesAsRead(rows, otherLines, loop.state().balanceRows, transactionRows);
        result.info.openingBalance = printed.opening;
        result.info.closingBalance = printed.closing;
    }
    detail::finish(loop.state(), rows, sets, mapping, result);
    // 8. A year read from the clock, for want of one printed anywhere, is said.
    if (loop.dates().guessedYear() && !result.transactions.empty()) {
        result.issues.push_back(
            makeIssue(IssueKind::ambiguousDateOrder,
                      IssueSeverity::warning,
                      Texts::guessedYear(loop.dates().guessedYears(), platform::clock().currentYear())));
    }
    return result;
}
}  // namespace mirovan::StatementParser
