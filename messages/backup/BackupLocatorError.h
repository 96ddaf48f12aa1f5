/*
 * Declares an exception that keeps kind, path and reason beside its message, so that handlers can
 * branch on them without parsing the sentence.
 */
#pragma once

#include <stdexcept>
#include <string>

namespace pelliton {
/// A failure to find or read a backup folder; what() is the user's sentence.
class BackupLocatorError : public std::runtime_error {
public:
    enum class Case { permissionDenied, unreadable, notABackup };

    [[nodiscard]] static BackupLocatorError permissionDenied(std::string path);
    [[nodiscard]] static BackupLocatorError unreadable(std::string path, std::string reason);
    [[nodiscard]] static BackupLocatorError notABackup(std::string path);

    [[nodiscard]] Case kind() const noexcept { return m_kind; }
    [[nodiscard]] const std::string& path() const noexcept { return m_path; }
    // Empty for `permissionDenied` and `notABackup`, whose factories pass none.
    [[nodiscard]] const std::string& reason() const noexcept { return m_reason; }
    [[nodiscard]] std::string description() const { return what(); }
    // The message is left out because it is derived from these three fields: equal fields give
    // equal messages.
    friend bool operator==(const BackupLocatorError& left, const BackupLocatorError& right) {
        return left.m_kind == right.m_kind && left.m_path == right.m_path && left.m_reason == right.m_reason;
    }

private:
    BackupLocatorError(Case kind, std::string path, std::string reason);
    Case m_kind;
    std::string m_path;
    std::string m_reason;
};
}  // namespace pelliton
