#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/analysis/StatementParser.h"
#include "engine/analysis/StatementParserMemo.h"
#include "engine/records/ColumnRole.h"
#include "engine/records/DateOrder.h"
#include "engine/records/LayoutMapping.h"
#include "engine/records/LocalDate.h"
#include "engine/records/StatementInfo.h"
#include "engine/records/TableRow.h"
#include "engine/records/Transaction.h"
#include "engine/text/AmountMarker.h"
#include "engine/text/DateParser.h"
#include "platform/Decimal.h"

/// The statement parser's drafts and row readers: its phases and tests share them; callers
/// use `StatementParser.h`.
namespace mirovan::StatementParser::detail {
/// The description lines of a draft in the order met, none of them empty. Nearly every draft
/// has one line: it is held apart from the list, so such a draft allocates no list.
class DescriptionLines {
public:
    [[nodiscard]] bool empty() const { return m_first.empty(); }
    [[nodiscard]] std::size_t size() const { return empty() ? 0 : 1 + m_later.size(); }
    /// The first line; "" when there is none.
    [[nodiscard]] const std::string& front() const { return m_first; }
    /// Appends `line`; an empty line adds nothing.
    void push_back(std::string line) {
        if (line.empty()) return;
        if (empty()) {
            m_first = std::move(line);
        } else {
            m_later.push_back(std::move(line));
        }
    }
    /// Puts `line` before the others; an empty line adds nothing.
    void push_front(std::string line) {
        if (line.empty()) return;
        if (!empty()) m_later.insert(m_later.begin(), std::move(m_first));
        m_first = std::move(line);
    }
    /// Takes the last line out; "" when there is none.
    [[nodiscard]] std::string takeBack() {
        if (m_later.empty()) return std::exchange(m_first, {});
        std::string line = std::move(m_later.back());
        m_later.pop_back();
        return line;
    }
    /// Calls `visit` with each line in order.
    template <typename Visit>
    void forEach(Visit&& visit) const {
        if (empty()) return;
        visit(m_first);
        for (const std::string& line : m_later) visit(line);
    }
    friend bool operator==(const DescriptionLines&, const DescriptionLines&) = default;

private:
    std::string m_first;
    std::vector<std::string> m_later;
};

/// What a transaction being assembled holds beside its own fields: the transaction itself
/// is built in place, so the drafts become the transaction list without a copy.
struct DraftNote {
    DescriptionLines desc{};
    bool hasAmount = false;  // the transaction's amount was read or worked out
    bool signFinal = false;  // a marker column or a section heading settled the sign
    bool inherited = false;  // the date was taken from the draft above
    // Also set when the draft took the date above but a wrapped line moved into it, so that
    // day-grouped statements of two-line entries are told apart from stray undated lines.
    bool tookDateAbove = false;
    friend bool operator==(const DraftNote&, const DraftNote&) = default;
};

/// What the amount, debit and credit cells of one row come to.
struct RowAmount {
    std::optional<platform::Decimal> amount{};  // no value when no cell contributed
    bool unreadable = false;                    // some non-empty amount, debit or credit cell did not read
    bool signFinal = false;                     // a marker column or a section heading gave the sign
    friend bool operator==(const RowAmount&, const RowAmount&) = default;
};

/// A further amount column that repeats an earlier one's figure where the currencies agree and
/// converts it where they differ: one figure of money, `account` the column in the account's currency.
struct Conversion {
    std::size_t earlier = 0;
    std::size_t later = 0;
    std::size_t account = 0;
    friend bool operator==(const Conversion&, const Conversion&) = default;
};

/// The column sets of a mapping's roles, ascending, and the ignored columns that hold CR/DR marks.
struct Columns {
    std::vector<std::size_t> date{};
    std::vector<std::size_t> valueDate{};
    std::vector<std::size_t> description{};
    std::vector<std::size_t> amount{};
    std::vector<std::size_t> debit{};
    std::vector<std::size_t> credit{};
    std::vector<std::size_t> balance{};
    std::vector<std::size_t> reference{};
    std::vector<std::size_t> markers{};
    /// Debit, credit and further amount columns that repeat the figure of an amount column before them.
    std::vector<std::size_t> repeating{};
    /// Further amount columns that hold an earlier amount column's figure converted: the same money.
    std::vector<Conversion> conversions{};
    /// The date columns, or the value-date columns when there are none.
    [[nodiscard]] const std::vector<std::size_t>& effectiveDate() const {
        return date.empty() ? valueDate : date;
    }
};

/// Reads row dates; a date without a year takes it from the statement period, the layout's
/// default year or the current year, counting turns of the year from December to January (or
/// back, for rows printed newest first), and moved back by whole years where the rows would
/// otherwise end after the statement's date or today. One reader serves one parse, since it
/// remembers the month of the last year-less date.
class DateReader {
public:
    /// `printedDate`: the statement's date as its other lines print it, when the period gives none.
    DateReader(const LayoutMapping& mapping, const StatementInfo& info,
               std::optional<LocalDate> printedDate = std::nullopt);
    /// Reads the rows' date texts once, in row order, before the first row is read: whether rows
    /// printed without a year run newest first, and how many years back they start so that none
    /// lies after the statement's date by more than the turn of a month, or after today when
    /// only the clock gives the year.
    void settleYears(std::span<const TableRow> rows, std::span<const std::size_t> dateColumns);
    /// The date `text` names, or no value when it is none or not a real calendar day.
    [[nodiscard]] std::optional<LocalDate> parseDate(std::string_view text);
    [[nodiscard]] std::int64_t defaultYear() const { return m_defaultYear; }
    /// The years dates printed without a year were read in for want of any year on the statement,
    /// ascending; none when every such date had a printed year to go by.
    [[nodiscard]] const std::vector<std::int64_t>& guessedYears() const { return m_guessedYears; }
    [[nodiscard]] bool guessedYear() const { return !m_guessedYears.empty(); }

private:
    [[nodiscard]] std::optional<DateParser::Partial> partialOf(std::string_view text);
    /// The year offset after a year-less date of `month` follows one of `lastMonth`.
    [[nodiscard]] std::int64_t turned(std::int64_t offset, std::optional<std::int64_t> lastMonth,
                                      std::int64_t month) const;

    DateOrder m_order;
    std::optional<LocalDate> m_periodStart;
    std::optional<LocalDate> m_periodEnd;
    bool m_layoutHasDefaultYear;
    std::int64_t m_defaultYear;
    bool m_defaultYearIsCurrent = false;
    std::optional<LocalDate> m_latest;  // the latest day a year-less date may fall on
    bool m_settled = false;
    bool m_newestFirst = false;
    std::int64_t m_yearShift = 0;
    std::vector<std::int64_t> m_guessedYears;
    std::optional<std::int64_t> m_lastMonth;
    std::int64_t m_yearOffset = 0;
    TextMemo<std::optional<DateParser::Partial>> m_partials;  // rows of one day print one text
};

/// The positions of `roles` that hold `role`, ascending.
[[nodiscard]] std::vector<std::size_t> columnsWithRole(ColumnRole role, std::span<const ColumnRole> roles);
/// The column sets of `roles`, marker columns included, repeating columns not.
[[nodiscard]] Columns columnSets(std::span<const ColumnRole> roles, std::span<const TableRow> rows);
/// The debit and credit columns, and the amount columns after the first, whose figures repeat the
/// figure of an amount column before them, same size, on nine in ten of the first 300 rows where
/// both read: the breakdown or a copy of that amount, not money of their own.
[[nodiscard]] std::vector<std::size_t> repeatingColumns(const Columns& columns,
                                                        std::span<const TableRow> rows,
                                                        std::string_view decimalSeparator);
/// The further amount columns that hold an earlier amount column's figure in another currency: on
/// the first 300 rows where both read, the figures are the same where the row's currency code is one
/// code and differ where it is another, or they are the same on nine rows in ten. The account's
/// money is the column the currency column does not follow, the later one without a currency column.
[[nodiscard]] std::vector<Conversion> conversionColumns(const Columns& columns,
                                                        std::span<const TableRow> rows,
                                                        std::string_view decimalSeparator);
/// Cell `index` trimmed of white space and line breaks; "" past the end of the row.
[[nodiscard]] std::string cellText(std::span<const std::string> cells, std::size_t index);
/// `cellText` as a view into the cell.
[[nodiscard]] std::string_view cellView(std::span<const std::string> cells, std::size_t index);
/// One cell text per index, in the given order, empty texts kept.
[[nodiscard]] std::vector<std::string> cellTexts(std::span<const std::size_t> indices,
                                                 std::span<const std::string> cells);
/// The cell text of column `index` in each row.
[[nodiscard]] std::vector<std::string> columnTexts(std::span<const TableRow> rows, std::size_t index);
/// The non-empty cell texts of the columns joined with single spaces.
[[nodiscard]] std::string joinedCells(std::span<const std::string> cells,
                                      std::span<const std::size_t> indices);
/// The row's text, or its cells joined with single spaces when it has none.
[[nodiscard]] std::string lineText(const TableRow& row);

/// The CR/DR marker a marker-column text names ("CR.", "dbt"), or no value.
[[nodiscard]] std::optional<AmountMarker> markerWord(std::string_view text);
/// True when column `index` is ignored and 90 per cent of its non-empty texts among the first
/// 300 rows, at least 3 of them, are CR/DR marks.
[[nodiscard]] bool isMarkerColumn(std::size_t index, std::span<const ColumnRole> roles,
                                  std::span<const TableRow> rows);
[[nodiscard]] std::vector<std::size_t> markerColumns(std::span<const ColumnRole> roles,
                                                     std::span<const TableRow> rows);

/// The signed sum of the row's amount, debit and credit cells; a repeating column's cell that
/// repeats a figure already counted is not counted again. `sectionSign` is +1 under a credits
/// heading and −1 under a debits heading.
[[nodiscard]] RowAmount rowAmount(std::span<const std::string> cells, const Columns& columns,
                                  const LayoutMapping& mapping, std::optional<platform::Decimal> sectionSign);
/// A debit, credit or balance cell as a number; its column, not its marks, says what it means.
[[nodiscard]] std::optional<platform::Decimal> plainNumber(std::string_view text,
                                                           std::string_view decimalSeparator);
/// The first balance cell that reads as a number.
[[nodiscard]] std::optional<platform::Decimal> rowBalance(std::span<const std::string> cells,
                                                          std::span<const std::size_t> balanceColumns,
                                                          std::string_view decimalSeparator);
/// True for a row whose words a scan's recogniser read: only those have less than full confidence.
[[nodiscard]] bool isRecognised(const TableRow& row);
/// A recognised day and month whose stop the scan misread ("04.12:", "24:01.", "03,02.", "12.07..",
/// "02/12."), written as printed ("04.12.", "02/12"); no value for any other text.
[[nodiscard]] std::optional<std::string> mendedRecognisedDate(std::string_view text);
/// A recognised figure whose stops the scan misread or followed with a speck ("1,591,35", "3:564,24",
/// "-367:84", "4,427.54.", "4.347 86"), written with `decimalSeparator` before its cents and no
/// thousands separator; no value where its digits do not group as money does or nothing changes.
[[nodiscard]] std::optional<std::string> mendedRecognisedFigure(std::string_view text,
                                                                std::string_view decimalSeparator);
/// The row's cells with the money cells that do not read mended as above; none where every cell
/// reads or none mends.
[[nodiscard]] std::vector<std::string> mendedRecognisedCells(const TableRow& row, const Columns& columns,
                                                             std::string_view decimalSeparator);
/// The digits of a short line that names an account ("Konto 12-3456" gives "123456").
[[nodiscard]] std::optional<std::string> accountLabel(std::string_view line);
/// How many digits follow the decimal separator of an amount text ("12.5" gives 1); no value
/// when the text shows no decimal separator.
[[nodiscard]] std::optional<std::int64_t> fractionDigitCount(std::string_view text);
}  // namespace mirovan::StatementParser::detail
