#pragma once

#include <stdexcept>
#include <string>

namespace pelliton {
/// A failure to open, unlock or read one backup; what() is the user's sentence, for example
/// "The backup password is not correct."
class IPhoneBackupError : public std::runtime_error {
public:
    enum class Case {
        missingManifest,
        invalidKeyBag,
        manifestUnreadable,
        fileNotFound,
        notARegularFile,
        missingFileData,
        invalidFileID,
        fileKeyUnavailable,
        extractionFailed,
        passwordRequired,
        wrongPassword,
        closed,
    };

    [[nodiscard]] static IPhoneBackupError missingManifest(std::string name);
    [[nodiscard]] static IPhoneBackupError invalidKeyBag(std::string reason);
    [[nodiscard]] static IPhoneBackupError manifestUnreadable(std::string reason);
    [[nodiscard]] static IPhoneBackupError fileNotFound(std::string domain, std::string relativePath);
    [[nodiscard]] static IPhoneBackupError notARegularFile(std::string domain, std::string relativePath);
    [[nodiscard]] static IPhoneBackupError missingFileData(std::string fileID);
    [[nodiscard]] static IPhoneBackupError invalidFileID(std::string identifier);
    [[nodiscard]] static IPhoneBackupError fileKeyUnavailable(std::string fileID, std::string reason);
    [[nodiscard]] static IPhoneBackupError extractionFailed(std::string fileID, std::string reason);
    [[nodiscard]] static IPhoneBackupError passwordRequired();
    [[nodiscard]] static IPhoneBackupError wrongPassword();
    [[nodiscard]] static IPhoneBackupError closed();

    [[nodiscard]] Case kind() const noexcept { return m_kind; }
    /// The payload: the name, reason, domain, file ID or identifier first; the relative path or
    /// reason of the two-part cases second.
    [[nodiscard]] const std::string& first() const noexcept { return m_first; }
    [[nodiscard]] const std::string& second() const noexcept { return m_second; }
    [[nodiscard]] std::string description() const { return what(); }
    friend bool operator==(const IPhoneBackupError& left, const IPhoneBackupError& right) {
        return left.m_kind == right.m_kind && left.m_first == right.m_first &&
               left.m_second == right.m_second;
    }

private:
    IPhoneBackupError(Case kind, std::string first, std::string second);
    Case m_kind;
    std::string m_first;
    std::string m_second;
};
}  // namespace pelliton
