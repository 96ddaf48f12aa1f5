#pragma once

#include <stdexcept>
#include <string>

namespace pelliton {
/// A failure to open or read a foreign database; what() is its description.
class SQLiteReaderError : public std::runtime_error {
public:
    enum class Case { fileNotFound, copyFailed, openFailed, prepareFailed, stepFailed };
    /// `detail` is the path, the reason or SQLite's message; `sql` only for `prepareFailed`.
    SQLiteReaderError(Case kind, std::string detail, std::string sql = {});
    [[nodiscard]] Case kind() const noexcept { return m_kind; }
    [[nodiscard]] const std::string& detail() const noexcept { return m_detail; }
    [[nodiscard]] const std::string& sql() const noexcept { return m_sql; }
    [[nodiscard]] std::string description() const { return what(); }

private:
    Case m_kind;
    std::string m_detail;
    std::string m_sql;
};
}  // namespace pelliton
