/*
 * Turns the columns of a statement's current row into C++ values looked up by name. The
 * constructor lowers the column names once into m_indexByName; index() resolves a name against
 * that list, and valueIndex() adds a NULL test, so a missing column and SQL NULL both read as
 * absent. Because index() writes m_guesses although it is const, one row object must not be shared
 * between threads without a lock.
 */
#include "messages/database/SQLiteRow.h"

#include <algorithm>
#include <cmath>

#include <sqlite3.h>

#include "platform/Unicode.h"

namespace pelliton {
namespace {
std::string lowercased(std::string_view name) {
    return platform::Unicode::isASCII(name) ? platform::Unicode::asciiLowercased(name)
                                            : platform::Unicode::lowercased(name);
}

// Only `name` is lowered here, so `lowered` must already be lower-case: "ID" passed as `lowered`
// would never match "id".
bool equalsIgnoringASCIICase(std::string_view lowered, std::string_view name) {
    if (lowered.size() != name.size()) return false;
    for (std::size_t index = 0; index < name.size(); ++index) {
        if (platform::Unicode::asciiLowercased(name[index]) != lowered[index]) return false;
    }
    return true;
}

/// UTF-8 with every invalid sequence replaced by U+FFFD.
std::string repaired(std::string_view bytes) {
    if (platform::Unicode::isValidUTF8(bytes)) return std::string(bytes);
    return platform::Unicode::encode(platform::Unicode::decode(bytes));
}

std::string_view blobBytes(sqlite3_stmt* statement, int column) {
    // The pointer is fetched before the length because this call may convert the value: an integer
    // 42 becomes the text "42", and the length then counts its 2 bytes.
    const void* blob = sqlite3_column_blob(statement, column);
    const int length = sqlite3_column_bytes(statement, column);
    if (blob == nullptr || length < 1) return {};
    return {static_cast<const char*>(blob), static_cast<std::size_t>(length)};
}
}  // namespace

SQLiteRow::SQLiteRow(sqlite3_stmt* statement) : m_statement(statement) {
    const int count = sqlite3_column_count(statement);
    for (int column = 0; column < count; ++column) {
        const char* name = sqlite3_column_name(statement, column);
        if (name == nullptr) continue;
        std::string lowered = lowercased(name);
        const bool seen = std::any_of(m_indexByName.begin(), m_indexByName.end(), [&](const auto& entry) {
            return entry.first == lowered;
        });
        // Skipping repeats makes list positions differ from column numbers: "Id", "ID", "name"
        // leave "name" at position 1 with column 2.
        if (!seen) m_indexByName.emplace_back(std::move(lowered), column);
    }
}

std::optional<int> SQLiteRow::index(std::string_view name) const {
    // A reader asks for the same names row after row, mostly as literals: the position found
    // for a name's storage is remembered and checked again before it is used.
    Guess& guess = m_guesses[(reinterpret_cast<std::uintptr_t>(name.data()) >> 2) % m_guesses.size()];
    // An equal address and length do not prove an equal name, since a buffer may have been
    // refilled with other text; hence the comparison of the characters.
    if (guess.name == name.data() && guess.size == name.size() &&
        equalsIgnoringASCIICase(m_indexByName[guess.position].first, name)) {
        return m_indexByName[guess.position].second;
    }
    // Names are nearly always ASCII, where lowering A-Z alone is the whole lower-casing.
    for (std::size_t position = 0; position < m_indexByName.size(); ++position) {
        if (equalsIgnoringASCIICase(m_indexByName[position].first, name)) {
            // Only matches found by lowering A-Z are remembered. One that needs full Unicode
            // lowering, such as "Ä" for "ä", would fail the check above on every call.
            guess = Guess{name.data(), name.size(), position};
            return m_indexByName[position].second;
        }
    }
    if (platform::Unicode::isASCII(name)) return std::nullopt;
    const std::string lowered = lowercased(name);
    for (const auto& [candidate, column] : m_indexByName) {
        if (candidate == lowered) return column;
    }
    return std::nullopt;
}

std::optional<int> SQLiteRow::valueIndex(std::string_view name) const {
    const auto column = index(name);
    if (!column || sqlite3_column_type(m_statement, *column) == SQLITE_NULL) return std::nullopt;
    return column;
}

int SQLiteRow::columnType(std::string_view name) const {
    const auto column = index(name);
    return column ? sqlite3_column_type(m_statement, *column) : SQLITE_NULL;
}

bool SQLiteRow::isNull(std::string_view name) const { return !valueIndex(name); }

std::optional<std::int64_t> SQLiteRow::int64(std::string_view name) const {
    const auto column = valueIndex(name);
    if (!column) return std::nullopt;
    // SQLite converts other types here, so text is not absent: "12abc" gives 12 and "abc" gives 0.
    return sqlite3_column_int64(m_statement, *column);
}

std::optional<double> SQLiteRow::double_(std::string_view name) const {
    const auto column = valueIndex(name);
    if (!column) return std::nullopt;
    return sqlite3_column_double(m_statement, *column);
}

bool SQLiteRow::bool_(std::string_view name) const {
    const auto column = valueIndex(name);
    // The value is read as an integer, so a real 0.5 is cut to 0 and gives false.
    return column && sqlite3_column_int64(m_statement, *column) != 0;
}

std::optional<std::vector<std::uint8_t>> SQLiteRow::data(std::string_view name) const {
    const auto column = valueIndex(name);
    if (!column) return std::nullopt;
    const std::string_view bytes = blobBytes(m_statement, *column);
    return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

std::optional<std::span<const std::uint8_t>> SQLiteRow::bytes(std::string_view name) const {
    const auto column = valueIndex(name);
    if (!column) return std::nullopt;
    const std::string_view bytes = blobBytes(m_statement, *column);
    // The span points into SQLite's own memory, so a later read that converts this same column can
    // end its life before the row moves on.
    return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
}

std::optional<std::string> SQLiteRow::string(std::string_view name) const {
    const auto column = index(name);
    if (!column) return std::nullopt;
    // The type is taken before sqlite3_column_text, since after a conversion SQLite no longer
    // defines what sqlite3_column_type returns.
    const int type = sqlite3_column_type(m_statement, *column);
    if (type == SQLITE_NULL) return std::nullopt;
    if (type == SQLITE_BLOB) {
        const std::string_view bytes = blobBytes(m_statement, *column);
        if (!platform::Unicode::isValidUTF8(bytes)) return std::nullopt;
        return std::string(bytes);
    }
    const auto* characters = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, *column));
    if (characters == nullptr) return std::nullopt;
    // Asked after the text call, this is the length of the UTF-8 form. Using it instead of a
    // terminator search keeps text after an embedded zero byte.
    const int length = sqlite3_column_bytes(m_statement, *column);
    return repaired(std::string_view(characters, static_cast<std::size_t>(std::max(length, 0))));
}

std::optional<std::string> SQLiteRow::text(std::string_view name) const {
    const auto column = valueIndex(name);
    if (!column) return std::nullopt;
    // For the blob bytes 61 FF this gives "a" and U+FFFD, where string() gives nothing.
    if (sqlite3_column_type(m_statement, *column) == SQLITE_BLOB)
        return repaired(blobBytes(m_statement, *column));
    return string(name);
}

bool SQLiteRow::holdsInvalidText(std::string_view name) const {
    const auto column = index(name);
    if (!column) return false;
    const int type = sqlite3_column_type(m_statement, *column);
    if (type == SQLITE_BLOB) return !platform::Unicode::isValidUTF8(blobBytes(m_statement, *column));
    // Numbers and NULL have no stored text that could be malformed.
    if (type != SQLITE_TEXT) return false;
    const auto* characters = reinterpret_cast<const char*>(sqlite3_column_text(m_statement, *column));
    const int length = sqlite3_column_bytes(m_statement, *column);
    return characters != nullptr && !platform::Unicode::isValidUTF8(std::string_view(
                                        characters, static_cast<std::size_t>(std::max(length, 0))));
}

std::optional<double> boundedNonNegative(std::optional<double> value, double limit) {
    // NaN needs the isfinite test, as both comparisons are false for it. With a limit of 10, 10
    // passes while 10.5 and -1 become absent.
    if (!value || !std::isfinite(*value) || *value < 0 || *value > limit) return std::nullopt;
    return value;
}
}  // namespace pelliton
