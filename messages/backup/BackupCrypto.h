#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>

#include "messages/backup/SecretBuffer.h"

/// The cryptographic primitives of encrypted phone backups, over OpenSSL libcrypto. Failures
/// throw `BackupCryptoError`; a failed OpenSSL call is `commonCrypto` with one of the statuses
/// below (ours: nothing interprets them beyond showing them).
namespace pelliton::BackupCrypto {
inline constexpr std::int32_t statusDerivationFailed = -1;
inline constexpr std::int32_t statusBlockFailed = -2;
inline constexpr std::int32_t statusCipherCreateFailed = -3;
inline constexpr std::int32_t statusCipherUpdateFailed = -4;
inline constexpr std::int32_t statusCipherFinalFailed = -5;

/// PBKDF2 with HMAC-SHA256 or HMAC-SHA1; an empty password is zero bytes of input. 0
/// iterations throw `invalidInputLength(0)`.
[[nodiscard]] SecretBuffer pbkdf2(std::span<const std::uint8_t> password, std::span<const std::uint8_t> salt,
                                  std::uint32_t iterations, bool useSHA256, std::size_t keyLength);
/// One AES block (the key's length picks AES-128, -192 or -256) into `output`.
void aesBlock(std::span<const std::uint8_t, 16> block, std::span<const std::uint8_t> key, bool decrypt,
              std::span<std::uint8_t, 16> output);
/// RFC 3394 key unwrap (section 2.2.2, index-based): the key is checked first, then the input
/// (at least 24 bytes, a multiple of 8); a wrong key throws `integrityCheckFailed`.
[[nodiscard]] SecretBuffer aesKeyUnwrap(std::span<const std::uint8_t> wrapped,
                                        std::span<const std::uint8_t> keyEncryptionKey);
/// The PKCS#7 padding length (1 to 16) of a last 16-byte block, or no value.
[[nodiscard]] std::optional<std::size_t> pkcs7PaddingLength(std::span<const std::uint8_t> block);
/// Decrypts a backup file (AES-CBC, zero IV, no cipher padding) into a new destination of mode
/// 0600 (an existing file or link there is removed first, never followed), streaming in chunks.
/// The result length: the whole plaintext when `expectedSize` equals it; else without a
/// PKCS#7-looking tail; else `expectedSize` when it lies in 0 … total; else the total.
[[nodiscard]] std::int64_t decryptFile(const std::filesystem::path& source,
                                       const std::filesystem::path& destination,
                                       std::span<const std::uint8_t> key,
                                       std::optional<std::int64_t> expectedSize, std::size_t chunkSize);
/// As above, writing to the open `output` (from its current offset, which must be 0 for the
/// final truncation to be right); `name` names it in errors.
[[nodiscard]] std::int64_t decryptFile(const std::filesystem::path& source, int output,
                                       const std::string& name, std::span<const std::uint8_t> key,
                                       std::optional<std::int64_t> expectedSize, std::size_t chunkSize);
/// Overwrites the bytes with zeros in a way the optimiser keeps.
void wipe(std::span<std::uint8_t> bytes) noexcept;
}  // namespace pelliton::BackupCrypto
