/*
 * Packs rows of cells into one text with two lists of ends, and turns them back into vectors,
 * compares and hashes them. The constructors and `taking` first reserve room for all the rows,
 * then append them in order; reading goes the other way, from a row's end to its cells' ends to
 * the text.
 */
#include "engine/records/CSVRows.h"

#include <algorithm>

#include "platform/HashAll.h"

namespace mirovan {
std::vector<std::string> CSVRows::Row::strings() const { return {begin(), end()}; }

// The sizes are compared first because `std::equal` reads as many of `cells` as the row has.
bool operator==(const CSVRows::Row& row, const std::vector<std::string>& cells) {
    return row.size() == cells.size() && std::equal(row.begin(), row.end(), cells.begin());
}

CSVRows::CSVRows(std::initializer_list<std::vector<std::string>> rows)
    : CSVRows(std::vector<std::vector<std::string>>(rows)) {}

CSVRows::CSVRows(const std::vector<std::vector<std::string>>& rows) {
    reserve(rows);
    for (const auto& row : rows) append(row);
}

CSVRows CSVRows::taking(std::vector<std::vector<std::string>>& rows) {
    CSVRows result;
    result.reserve(rows);
    for (auto& row : rows) {
        result.append(row);
        // Swapping with a temporary frees the row's memory at once, where `clear()` would keep its
        // capacity; so the two copies never stand in full side by side.
        std::vector<std::string>().swap(row);
    }
    rows = {};
    return result;
}

std::vector<std::vector<std::string>> CSVRows::strings() const {
    std::vector<std::vector<std::string>> rows;
    rows.reserve(size());
    for (std::size_t index = 0; index < size(); ++index) rows.push_back((*this)[index].strings());
    return rows;
}

// Counts before anything is appended, so the text and the lists of ends need not grow and move
// while they are filled.
void CSVRows::reserve(const std::vector<std::vector<std::string>>& rows) {
    std::size_t bytes = 0;
    std::size_t cells = 0;
    for (const auto& row : rows) {
        cells += row.size();
        for (const std::string& cell : row) bytes += cell.size();
    }
    m_text.reserve(bytes);
    m_cellEnds.reserve(cells);
    m_rowEnds.reserve(rows.size());
}

// Ends are running totals: the rows {"ab", "c"} and {} give the text "abc", the cell ends 2 and 3,
// and the row ends 2 and 2. An empty row thus repeats the end before it.
void CSVRows::append(std::span<const std::string> cells) {
    for (const std::string& cell : cells) {
        m_text += cell;
        m_cellEnds.push_back(m_text.size());
    }
    m_rowEnds.push_back(m_cellEnds.size());
}
}  // namespace mirovan

// Starts from the number of rows, and each row from its number of cells, so where rows break
// counts as well as the text. The steps must stay in line with the hash of nested vectors.
std::size_t std::hash<mirovan::CSVRows>::operator()(const mirovan::CSVRows& rows) const noexcept {
    std::size_t seed = rows.size();
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const auto row = rows[index];
        std::size_t rowSeed = row.size();
        for (const std::string_view cell : row) {
            platform::detail::hashCombine(rowSeed, std::hash<std::string_view>{}(cell));
        }
        platform::detail::hashCombine(seed, rowSeed);
    }
    return seed;
}
