/*
 * Turns a failed open, copy, prepare or step into one exception whose text is composed once, at
 * construction, and tells SQLite codes for a damaged file from the others.
 */
#include "messages/database/SQLiteReaderError.h"

#include <utility>

#include <sqlite3.h>

namespace pelliton {
namespace {
std::string describe(SQLiteReaderError::Case kind, const std::string& detail, const std::string& sql) {
    switch (kind) {
        case SQLiteReaderError::Case::fileNotFound: return "Database not found: " + detail;
        case SQLiteReaderError::Case::copyFailed: return "Could not copy database: " + detail;
        case SQLiteReaderError::Case::openFailed: return "Could not open database: " + detail;
        case SQLiteReaderError::Case::prepareFailed: return "SQL error " + detail + " in: " + sql;
        case SQLiteReaderError::Case::stepFailed: return "SQL step failed: " + detail;
    }
    return {};
}
}  // namespace

// The base is built before the members, so the text is composed while `detail` and `sql` still
// hold their values; only then are they moved away.
SQLiteReaderError::SQLiteReaderError(Case kind, std::string detail, std::string sql, int code)
    : std::runtime_error(describe(kind, detail, sql)),
      m_kind(kind),
      m_detail(std::move(detail)),
      m_sql(std::move(sql)),
      m_code(code) {}

// Extended code 267 & 0xFF gives 11, SQLITE_CORRUPT, so it counts; code 0 never does.
bool SQLiteReaderError::meansDamagedFile() const noexcept {
    const int primary = m_code & 0xFF;  // an extended code keeps its primary code in the low byte
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB;
}
}  // namespace pelliton
