#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3_stmt;

namespace pelliton {
/// The current result row of a running statement, valid only during one row-mapper call.
/// Columns are addressed by name, case-insensitively; of two names that differ only in
/// case the first column wins.
class SQLiteRow {
public:
    explicit SQLiteRow(sqlite3_stmt* statement);

    /// The SQLite type code; `SQLITE_NULL` (5) for a missing column.
    [[nodiscard]] int columnType(std::string_view name) const;
    /// True for SQL NULL and for a missing column.
    [[nodiscard]] bool isNull(std::string_view name) const;
    [[nodiscard]] std::optional<std::int64_t> int64(std::string_view name) const;
    [[nodiscard]] std::optional<double> double_(std::string_view name) const;
    /// False for NULL and a missing column, else whether the integer value is not 0.
    [[nodiscard]] bool bool_(std::string_view name) const;
    /// The bytes of the value; an empty blob is empty bytes, not absent.
    [[nodiscard]] std::optional<std::vector<std::uint8_t>> data(std::string_view name) const;
    /// As `data`, without the copy: the bytes stay valid only until the row moves on.
    [[nodiscard]] std::optional<std::span<const std::uint8_t>> bytes(std::string_view name) const;
    /// The value as text; a blob only when it is valid UTF-8, other values with invalid
    /// sequences replaced by U+FFFD.
    [[nodiscard]] std::optional<std::string> string(std::string_view name) const;
    /// As `string`, but a blob's invalid sequences are replaced too, so a blob is never absent.
    [[nodiscard]] std::optional<std::string> text(std::string_view name) const;
    /// Whether the value is text or a blob whose bytes are not valid UTF-8, which `string`
    /// repairs or drops.
    [[nodiscard]] bool holdsInvalidText(std::string_view name) const;

    [[nodiscard]] sqlite3_stmt* statement() const { return m_statement; }
    /// The lower-cased result column names with their 0-based indexes, first of a name only.
    [[nodiscard]] const std::vector<std::pair<std::string, int>>& indexByName() const {
        return m_indexByName;
    }

private:
    /// The index of a present, non-NULL column.
    [[nodiscard]] std::optional<int> valueIndex(std::string_view name) const;
    [[nodiscard]] std::optional<int> index(std::string_view name) const;

    sqlite3_stmt* m_statement;
    std::vector<std::pair<std::string, int>> m_indexByName;
    struct Guess {
        const char* name = nullptr;
        std::size_t size = 0;
        std::size_t position = 0;  // in m_indexByName
    };
    mutable std::array<Guess, 64> m_guesses{};  // by the address of a name asked for
};

/// The value when it is present, finite and within 0 … `limit` (both included).
[[nodiscard]] std::optional<double> boundedNonNegative(std::optional<double> value, double limit);
}  // namespace pelliton
