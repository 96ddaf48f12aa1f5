#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace pelliton {
/// A failure of the backup cryptography; what() is its textual form, for example
/// "invalidKeyLength(20)", "commonCrypto(-3)", "io(\"cannot create Manifest.db\")".
class BackupCryptoError : public std::runtime_error {
public:
    enum class Case { invalidKeyLength, invalidInputLength, commonCrypto, io, integrityCheckFailed };

    [[nodiscard]] static BackupCryptoError invalidKeyLength(std::int64_t length);
    /// Also for a key derivation asked for 0 iterations (length 0).
    [[nodiscard]] static BackupCryptoError invalidInputLength(std::int64_t length);
    /// A failed OpenSSL call; the status numbers are ours (see `BackupCrypto`), only shown.
    [[nodiscard]] static BackupCryptoError commonCrypto(std::int32_t status);
    [[nodiscard]] static BackupCryptoError io(std::string text);
    /// The RFC 3394 check value did not match: the key was wrong.
    [[nodiscard]] static BackupCryptoError integrityCheckFailed();

    [[nodiscard]] Case kind() const noexcept { return m_kind; }
    [[nodiscard]] std::int64_t number() const noexcept { return m_number; }
    [[nodiscard]] const std::string& text() const noexcept { return m_text; }
    [[nodiscard]] std::string description() const { return what(); }
    /// What went wrong in words a user can act on, for the reasons of the backup's errors (the
    /// textual form names internal cases).
    [[nodiscard]] std::string reason() const;
    /// `reason()` of a `BackupCryptoError`, else the error's own text.
    [[nodiscard]] static std::string reasonOf(const std::exception& error);
    friend bool operator==(const BackupCryptoError& left, const BackupCryptoError& right) {
        return left.m_kind == right.m_kind && left.m_number == right.m_number && left.m_text == right.m_text;
    }

private:
    BackupCryptoError(Case kind, std::int64_t number, std::string text);
    Case m_kind;
    std::int64_t m_number;
    std::string m_text;
};
}  // namespace pelliton
