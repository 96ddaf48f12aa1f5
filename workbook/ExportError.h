#pragma once

#include <stdexcept>
#include <string>

namespace workbook {
/// A failure of the archive writer, the workbook writer or the exhibit bundle exporter;
/// what() is its user-facing sentence.
class ExportError : public std::runtime_error {
public:
    enum class Case {
        invalidEntryName,
        cannotCreateFolder,
        fileNotWritten,
        archiveTooLarge,
        tooManyEntries,
        tooManyRows
    };
    /// `payload` is the entry name, folder path, file name or sheet name the case names (empty for
    /// the others); `code` the system's error code (errno) behind it, 0 when there is none.
    explicit ExportError(Case kind, std::string payload = {}, int code = 0);
    [[nodiscard]] Case kind() const noexcept { return m_kind; }
    [[nodiscard]] const std::string& payload() const noexcept { return m_payload; }
    [[nodiscard]] int code() const noexcept { return m_code; }
    [[nodiscard]] std::string description() const { return what(); }
    friend bool operator==(const ExportError& left, const ExportError& right) {
        return left.m_kind == right.m_kind && std::string_view(left.what()) == right.what();
    }

private:
    Case m_kind;
    std::string m_payload;
    int m_code;
};
}  // namespace workbook
