#include "engine/table/TableBuilder.h"

#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/table/TBPatterns.h"
#include "engine/table/TableBuilderDetail.h"
#include "platform/Unicode.h"

namespace mirovan::TableBuilder {
using namespace detail;
namespace {
using Cells = CSVRows::Row;

// An optional sign, digits, an optional fraction and an optional exponent, nothing else.
bool readsAsFloatingPoint(std::string_view text) {
    std::size_t index = 0;
    const auto skipDigits = [&] {
        const std::size_t start = index;
        while (index < text.size() && platform::Unicode::isASCIIDigit(text[index])) ++index;
        return index - start;
    };
    if (index < text.size() && (text[index] == '+' || text[index] == '-')) ++index;
    std::size_t digits = skipDigits();
    if (index < text.size() && text[index] == '.') {
        ++index;
        digits += skipDigits();
    }
    if (digits == 0) return false;
    if (index < text.size() && (text[index] == 'e' || text[index] == 'E')) {
        ++index;
        if (index < text.size() && (text[index] == '+' || text[index] == '-')) ++index;
        if (skipDigits() == 0) return false;
    }
    return index == text.size();
}

std::string_view lastPieceAtSpaces(std::string_view text) {
    const std::size_t end = text.find_last_not_of(' ');
    if (end == std::string_view::npos) return {};
    const std::size_t start = text.find_last_of(' ', end);
    return text.substr(start == std::string_view::npos ? 0 : start + 1,
                       start == std::string_view::npos ? end + 1 : end - start);
}

bool holdsAmount(std::string_view cell) {
    if (TBPatterns::isMoneyCell(cell)) return true;
    const std::string_view last = lastPieceAtSpaces(cell);
    if (!last.empty() && TBPatterns::isMoneyCell(last)) return true;
    if (cell.find_first_of(".,") == std::string_view::npos) return false;
    std::string pointed(cell);
    std::replace(pointed.begin(), pointed.end(), ',', '.');
    return readsAsFloatingPoint(pointed);
}

bool startsWithDate(std::string_view cell) { return TBPatterns::dateStartLength(cell) > 0; }

// A transaction: some cell starts with a date and some cell holds an amount; a whole
// number such as 45 is no amount.
bool isCSVDataRow(const Cells& cells) {
    return std::any_of(cells.begin(), cells.end(), startsWithDate) &&
           std::any_of(cells.begin(), cells.end(), holdsAmount);
}

// The number of cells holding column-header words; 0 when any cell is a date or money.
std::size_t csvHeaderScore(const Cells& cells) {
    std::size_t score = 0;
    for (const std::string_view cell : cells) {
        if (startsWithDate(cell) || TBPatterns::isMoneyCell(cell)) return 0;
        if (TBPatterns::headerWordMask(cell) != 0) ++score;
    }
    return score;
}

bool hasNonEmptyCell(const Cells& cells) {
    return std::any_of(cells.begin(), cells.end(), [](std::string_view cell) { return !cell.empty(); });
}

// Every row of a large file is held to the end, so its cells and text take exactly their room.
TableRow csvRow(std::size_t index, const Cells& cells, std::size_t width) {
    TableRow row{.page = 0, .y = static_cast<double>(index), .cells = {}, .text = {}, .confidence = 1.0};
    row.cells.reserve(std::max(width, cells.size()));
    row.cells.assign(cells.begin(), cells.end());
    if (row.cells.size() < width) row.cells.resize(width);
    std::size_t length = 0;
    for (const std::string_view cell : cells) {
        if (!cell.empty()) length += cell.size() + (length == 0 ? 0 : 1);
    }
    row.text.reserve(length);
    for (const std::string_view cell : cells) {
        if (cell.empty()) continue;
        if (!row.text.empty()) row.text += ' ';
        row.text += cell;
    }
    return row;
}

// The row just above the first data row may be a header without known words: it needs
// two texts and no money or date.
bool looksLikeUnnamedHeader(const Cells& cells) {
    const auto nonEmpty =
        std::count_if(cells.begin(), cells.end(), [](const auto& cell) { return !cell.empty(); });
    return nonEmpty >= 2 && std::none_of(cells.begin(), cells.end(), [](std::string_view cell) {
               return TBPatterns::isMoneyCell(cell) || startsWithDate(cell);
           });
}

/// Text in the first cell alone, and no date, as a line of small print is; a description carried
/// on to a line of its own stands in its column, and a dated line is a transaction's.
bool isSmallPrint(const Cells& cells) {
    return !cells.empty() && !cells[0].empty() && !startsWithDate(cells[0]) &&
           std::all_of(cells.begin() + 1, cells.end(), [](std::string_view cell) { return cell.empty(); });
}

using platform::Unicode::isASCII;

bool equalLowercased(std::string_view a, std::string_view b) {
    if (isASCII(a) && isASCII(b)) {
        return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
            return platform::Unicode::asciiLowercased(x) == platform::Unicode::asciiLowercased(y);
        });
    }
    return platform::Unicode::lowercased(a) == platform::Unicode::lowercased(b);
}

bool repeatsHeader(const Cells& cells, const Cells& header) {
    return cells.size() == header.size() &&
           std::equal(cells.begin(), cells.end(), header.begin(), [](const auto& cell, const auto& title) {
               return equalLowercased(cell, title);
           });
}

bool sharesCell(const Cells& a, const Cells& b) {
    return std::any_of(a.begin(), a.end(), [&b](std::string_view cell) {
        return !cell.empty() && std::any_of(b.begin(), b.end(), [cell](std::string_view other) {
            return equalLowercased(cell, other);
        });
    });
}

/// Which rows are transactions and which could head the table, read as far as asked.
class RowKinds {
public:
    explicit RowKinds(const std::vector<Cells>& rows) : m_rows(rows), m_data(rows.size(), unknown) {}

    bool isData(std::size_t index) {
        if (m_data[index] == unknown) m_data[index] = isCSVDataRow(m_rows[index]) ? 1 : 0;
        return m_data[index] == 1;
    }

    /// Two header words or more, or two column names without a date or an amount just above a
    /// transaction.
    bool couldHead(std::size_t index) {
        if (isData(index)) return false;
        if (csvHeaderScore(m_rows[index]) >= 2) return true;
        return index + 1 < m_rows.size() && isData(index + 1) && looksLikeUnnamedHeader(m_rows[index]);
    }

    /// Two header words or more: a row that names the columns, not a section line or an undated row.
    bool scoresAsHeader(std::size_t index) { return !isData(index) && csvHeaderScore(m_rows[index]) >= 2; }

    /// From row `from` on: the transactions, counted up to `limit`, before the next row that could
    /// head the table other than a repeat of row `current`, and that row (the row count when none
    /// comes before the count reaches the limit).
    std::pair<std::size_t, std::size_t> scan(std::size_t from, std::optional<std::size_t> current,
                                             std::size_t limit) {
        std::size_t count = 0;
        for (std::size_t index = from; index < m_rows.size(); ++index) {
            if (couldHead(index) && !(current && repeatsHeader(m_rows[index], m_rows[*current])))
                return {count, index};
            if (isData(index) && ++count >= limit) break;
        }
        return {count, m_rows.size()};
    }

private:
    static constexpr signed char unknown = -1;
    const std::vector<Cells>& m_rows;
    std::vector<signed char> m_data;
};

/// The rows that head the table, and the preamble of keys over one row of values above them.
struct Heading {
    std::optional<std::size_t> header{};
    std::optional<std::size_t> preambleKeys{};  // the row of keys; the row of values follows it
};

/// The header of the transactions: the first row that could head the table, unless another row of
/// header words follows it with no transaction between (a wider heading over a card's limit line, a
/// row of `key : value` cells), or the one row of values under it, or above it, is followed by a row
/// of header words with more rows: that block, a preamble of headings over one row of the
/// statement's values, is the statement's information. Keys directly over their values that name
/// none of the real header's columns are a preamble however few rows follow that header. Any other row
/// between the rows (a section line, a pending row without a date) is a row of the table, and a header
/// printed again further down heads the same table.
Heading headingOf(const std::vector<Cells>& rows) {
    RowKinds kinds(rows);
    std::optional<std::size_t> chosen;
    auto [rowsAbove, next] = kinds.scan(0, chosen, 2);
    while (next < rows.size()) {
        if (rowsAbove == 0 && (!chosen || kinds.scoresAsHeader(next))) {
            chosen = next;
            std::tie(rowsAbove, next) = kinds.scan(next + 1, chosen, 2);
            continue;
        }
        if (rowsAbove != 1 || !kinds.scoresAsHeader(next)) break;
        // Keys name no column of the table: a header that shares a name with them heads a second
        // table, which only more rows make the transactions'.
        const bool keysOverValues = chosen && kinds.isData(*chosen + 1);
        const bool keysApart = keysOverValues && !sharesCell(rows[*chosen], rows[next]);
        if (kinds.scan(next + 1, next, 2).first < (keysApart ? 1u : 2u)) break;
        return Heading{.header = next, .preambleKeys = keysOverValues ? chosen : std::nullopt};
    }
    return Heading{.header = chosen, .preambleKeys = {}};
}

/// Each key of a preamble with the value under it, one other line a key: "Enddatum 30.04.2024"
/// reads as the statement's end and "Saldo 2.868,39" as a balance.
void appendPreambleLines(std::size_t index, const Cells& keys, const Cells& values, std::size_t width,
                         std::vector<TableRow>& otherLines) {
    for (std::size_t column = 0; column < std::max(keys.size(), values.size()); ++column) {
        std::vector<std::string> pair;
        for (const Cells* row : {&keys, &values}) {
            if (column < row->size() && !(*row)[column].empty()) pair.emplace_back((*row)[column]);
        }
        if (!pair.empty()) otherLines.push_back(csvRow(index, CSVRows({pair})[0], width));
    }
}

StatementTable withoutColumns(const std::vector<Cells>& rows, std::size_t width) {
    StatementTable table;
    table.otherLines.reserve(rows.size());
    for (std::size_t index = 0; index < rows.size(); ++index) {
        table.otherLines.push_back(csvRow(index, rows[index], width));
    }
    return table;
}
}  // namespace

StatementTable fromCSV(const CSVRows& rows) {
    // 1. Keep the rows with text.  2. The width; below two there is no table.
    // 3. The header: the first row of header words, or of names just above the first data row,
    // unless a preamble's one row of values under it is followed by a header with more rows.
    // 4. Without one, the data start at the first data row.  5-8. Columns, other lines and
    // rows, repeated headers dropped.
    std::vector<Cells> kept;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        if (hasNonEmptyCell(rows[index])) kept.push_back(rows[index]);
    }
    std::size_t width = 0;
    for (const Cells& row : kept) width = std::max(width, row.size());
    if (width < 2) return withoutColumns(kept, width);

    const Heading heading = headingOf(kept);
    const std::optional<std::size_t> header = heading.header;
    const auto isDataRow = [](const Cells& row) { return isCSVDataRow(row); };
    const std::size_t firstData = std::find_if(kept.begin(), kept.end(), isDataRow) - kept.begin();
    if (!header && firstData == kept.size()) return withoutColumns(kept, width);

    std::vector<std::string> headerCells = header ? kept[*header].strings() : std::vector<std::string>{};
    headerCells.resize(width);
    const std::size_t dataStart = header ? *header + 1 : firstData;

    StatementTable table;
    for (std::size_t column = 0; column < width; ++column) {
        table.columns.push_back(ColumnSpan{.minX = static_cast<double>(column),
                                           .maxX = static_cast<double>(column + 1),
                                           .header = headerCells[column]});
    }
    table.otherLines.reserve(dataStart);
    for (std::size_t index = 0; index < dataStart; ++index) {
        if (index == heading.preambleKeys) {
            appendPreambleLines(index + 1, kept[index], kept[index + 1], width, table.otherLines);
            ++index;
        } else {
            table.otherLines.push_back(csvRow(index, kept[index], width));
        }
    }
    // Sentences of one cell after the last transaction are the file's small print, no rows of the
    // table's columns.
    std::size_t lastData = kept.size();
    for (std::size_t index = kept.size(); index > dataStart; --index) {
        if (isCSVDataRow(kept[index - 1])) {
            lastData = index - 1;
            break;
        }
    }
    table.rows.reserve(kept.size() - dataStart);
    for (std::size_t index = dataStart; index < kept.size(); ++index) {
        if (header && repeatsHeader(kept[index], kept[*header])) continue;
        if (lastData < index && isSmallPrint(kept[index])) {
            table.otherLines.push_back(csvRow(index, kept[index], width));
        } else {
            table.rows.push_back(csvRow(index, kept[index], width));
        }
    }
    return table;
}
}  // namespace mirovan::TableBuilder
