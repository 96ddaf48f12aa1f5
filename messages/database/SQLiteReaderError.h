#pragma once

#include <stdexcept>
#include <string>

namespace pelliton {
/// A failure to open or read a foreign database; what() is its description.
class SQLiteReaderError : public std::runtime_error {
public:
    enum class Case { fileNotFound, copyFailed, openFailed, prepareFailed, stepFailed };
    /// `detail` is the path, the reason or SQLite's message; `sql` only for `prepareFailed`;
    /// `code` is SQLite's result code where SQLite failed, else 0.
    SQLiteReaderError(Case kind, std::string detail, std::string sql = {}, int code = 0);
    [[nodiscard]] Case kind() const noexcept { return m_kind; }
    [[nodiscard]] const std::string& detail() const noexcept { return m_detail; }
    [[nodiscard]] const std::string& sql() const noexcept { return m_sql; }
    [[nodiscard]] std::string description() const { return what(); }
    /// Whether SQLite failed because the file is damaged or is not a database: no second try
    /// reads it.
    [[nodiscard]] bool meansDamagedFile() const noexcept;

private:
    Case m_kind;
    std::string m_detail;
    std::string m_sql;
    int m_code;
};
}  // namespace pelliton
