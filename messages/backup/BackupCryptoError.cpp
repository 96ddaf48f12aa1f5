/*
 * Gives each backup cryptography failure two texts: a compact form naming the case, fixed at
 * construction as what(), and a sentence for users, built on demand by reason(). The named
 * factories are the way in, since the constructor is private. Callers that hold an arbitrary
 * exception go through reasonOf.
 */
#include "messages/backup/BackupCryptoError.h"

#include <utility>

namespace pelliton {
namespace {
std::string textualForm(BackupCryptoError::Case kind, std::int64_t number, const std::string& text) {
    switch (kind) {
        case BackupCryptoError::Case::invalidKeyLength:
            return "invalidKeyLength(" + std::to_string(number) + ")";
        case BackupCryptoError::Case::invalidInputLength:
            return "invalidInputLength(" + std::to_string(number) + ")";
        case BackupCryptoError::Case::commonCrypto: return "commonCrypto(" + std::to_string(number) + ")";
        case BackupCryptoError::Case::io: return "io(\"" + text + "\")";
        case BackupCryptoError::Case::integrityCheckFailed: return "integrityCheckFailed";
    }
    // Reached only by a value outside the enumeration. The switch has no default, so a compiler
    // can warn when a new case is not handled.
    return {};
}
}  // namespace

BackupCryptoError::BackupCryptoError(Case kind, std::int64_t number, std::string text)
    : std::runtime_error(textualForm(kind, number, text)),
      m_kind(kind),
      m_number(number),
      m_text(std::move(text)) {}

std::string BackupCryptoError::reason() const {
    switch (m_kind) {
        case Case::invalidKeyLength:
            return "the stored encryption key is damaged (" + std::to_string(m_number) + " bytes long)";
        case Case::invalidInputLength:
            // Zero is what pbkdf2 reports for 0 iterations, where talk of incomplete data would
            // mislead.
            if (m_number == 0) return "the backup's encryption settings are damaged";
            return "the encrypted data is incomplete (" + std::to_string(m_number) +
                   " bytes, not a whole number of 16-byte blocks)";
        case Case::commonCrypto:
            return "the encrypted data could not be decrypted (error " + std::to_string(m_number) + ")";
        case Case::io: return m_text;
        case Case::integrityCheckFailed: return "the stored key does not fit the backup password";
    }
    return {};
}

std::string BackupCryptoError::reasonOf(const std::exception& error) {
    // The pointer form of dynamic_cast yields null for other exception types, which then fall
    // through to what().
    if (const auto* crypto = dynamic_cast<const BackupCryptoError*>(&error)) return crypto->reason();
    return error.what();
}

BackupCryptoError BackupCryptoError::invalidKeyLength(std::int64_t length) {
    // Fields a case does not use stay 0 or empty, so equality, which compares all three, works for
    // every case.
    return {Case::invalidKeyLength, length, {}};
}
BackupCryptoError BackupCryptoError::invalidInputLength(std::int64_t length) {
    return {Case::invalidInputLength, length, {}};
}
BackupCryptoError BackupCryptoError::commonCrypto(std::int32_t status) {
    return {Case::commonCrypto, status, {}};
}
BackupCryptoError BackupCryptoError::io(std::string text) { return {Case::io, 0, std::move(text)}; }
BackupCryptoError BackupCryptoError::integrityCheckFailed() { return {Case::integrityCheckFailed, 0, {}}; }
}  // namespace pelliton
