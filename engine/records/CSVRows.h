#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace mirovan {
/// The rows of cells of a delimited text, held compactly: the cells' text end to end and where
/// each cell and each row ends. A file's millions of short cells would otherwise each take a
/// string of their own.
class CSVRows {
public:
    /// One row: its cells, read in place.
    class Row {
    public:
        class Iterator {
        public:
            using iterator_category = std::random_access_iterator_tag;
            using value_type = std::string_view;
            using difference_type = std::ptrdiff_t;
            using pointer = void;
            using reference = std::string_view;

            Iterator() = default;
            Iterator(const CSVRows* rows, std::size_t cell) : m_rows(rows), m_index(cell) {}
            std::string_view operator*() const { return m_rows->cell(m_index); }
            std::string_view operator[](difference_type offset) const { return *(*this + offset); }
            Iterator& operator++() { return ++m_index, *this; }
            Iterator operator++(int) { return Iterator(m_rows, m_index++); }
            Iterator& operator--() { return --m_index, *this; }
            Iterator operator--(int) { return Iterator(m_rows, m_index--); }
            Iterator& operator+=(difference_type offset) { return m_index += offset, *this; }
            Iterator& operator-=(difference_type offset) { return m_index -= offset, *this; }
            friend Iterator operator+(Iterator it, difference_type offset) { return it += offset; }
            friend Iterator operator+(difference_type offset, Iterator it) { return it += offset; }
            friend Iterator operator-(Iterator it, difference_type offset) { return it -= offset; }
            friend difference_type operator-(const Iterator& a, const Iterator& b) {
                return static_cast<difference_type>(a.m_index) - static_cast<difference_type>(b.m_index);
            }
            friend bool operator==(const Iterator& a, const Iterator& b) { return a.m_index == b.m_index; }
            friend auto operator<=>(const Iterator& a, const Iterator& b) { return a.m_index <=> b.m_index; }

        private:
            const CSVRows* m_rows = nullptr;
            std::size_t m_index = 0;  // of the cell among all rows' cells
        };

        Row(const CSVRows& rows, std::size_t first, std::size_t end)
            : m_rows(&rows), m_first(first), m_end(end) {}
        [[nodiscard]] std::size_t size() const { return m_end - m_first; }
        [[nodiscard]] bool empty() const { return m_end == m_first; }
        [[nodiscard]] std::string_view operator[](std::size_t index) const {
            return m_rows->cell(m_first + index);
        }
        [[nodiscard]] Iterator begin() const { return Iterator(m_rows, m_first); }
        [[nodiscard]] Iterator end() const { return Iterator(m_rows, m_end); }
        [[nodiscard]] std::vector<std::string> strings() const;
        friend bool operator==(const Row& row, const std::vector<std::string>& cells);

    private:
        const CSVRows* m_rows;
        std::size_t m_first;
        std::size_t m_end;
    };

    CSVRows() = default;
    CSVRows(std::initializer_list<std::vector<std::string>> rows);
    explicit CSVRows(const std::vector<std::vector<std::string>>& rows);
    /// Takes the rows' cells and leaves `rows` empty, giving back each row's room as it goes.
    [[nodiscard]] static CSVRows taking(std::vector<std::vector<std::string>>& rows);

    [[nodiscard]] std::size_t size() const { return m_rowEnds.size(); }
    [[nodiscard]] bool empty() const { return m_rowEnds.empty(); }
    [[nodiscard]] Row operator[](std::size_t index) const {
        return Row(*this, index == 0 ? 0 : m_rowEnds[index - 1], m_rowEnds[index]);
    }
    [[nodiscard]] std::vector<std::vector<std::string>> strings() const;
    friend bool operator==(const CSVRows&, const CSVRows&) = default;

    /// The cell at `index` among all rows' cells.
    [[nodiscard]] std::string_view cell(std::size_t index) const {
        const std::size_t start = index == 0 ? 0 : m_cellEnds[index - 1];
        return std::string_view(m_text).substr(start, m_cellEnds[index] - start);
    }

private:
    void reserve(const std::vector<std::vector<std::string>>& rows);
    void append(std::span<const std::string> cells);

    std::string m_text;
    std::vector<std::size_t> m_cellEnds;  // in m_text
    std::vector<std::size_t> m_rowEnds;   // in m_cellEnds
};
}  // namespace mirovan

/// Hashes as the same rows held as vectors of strings do.
template <>
struct std::hash<mirovan::CSVRows> {
    std::size_t operator()(const mirovan::CSVRows& rows) const noexcept;
};
