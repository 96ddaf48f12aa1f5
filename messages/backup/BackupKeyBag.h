#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

#include "messages/backup/SecretBuffer.h"

namespace pelliton {
/// The keybag of an encrypted backup ("BackupKeyBag" of Manifest.plist): the parameters of the
/// password derivation and the class keys wrapped under it. Holds no password and no key.
struct BackupKeyBag {
    using Bytes = std::vector<std::uint8_t>;
    /// One class record.
    struct ClassKey {
        Bytes uuid{};
        std::uint32_t protectionClass = 0;
        std::uint32_t wrapFlags = 0;
        std::uint32_t keyType = 0;
        Bytes wrappedKey{};
        friend bool operator==(const ClassKey&, const ClassKey&) = default;
    };
    /// Unwrapped class keys by protection class; the caller owns and so wipes them.
    using ClassKeys = std::map<std::uint32_t, SecretBuffer>;

    static constexpr std::uint32_t maxIterations = 1'000'000;
    static constexpr std::uint32_t maxDataProtectionIterations = 20'000'000;

    std::optional<std::uint32_t> version{};
    std::optional<std::uint32_t> type{};
    std::optional<Bytes> uuid{};
    std::optional<std::uint32_t> wrapFlags{};
    Bytes salt{};
    std::uint32_t iterations = 0;
    std::optional<Bytes> dpSalt{};
    std::optional<std::uint32_t> dpIterations{};
    std::map<std::uint32_t, ClassKey> classKeys{};

    /// Parses the TLV blob; throws `IPhoneBackupError::invalidKeyBag` with the reason, the
    /// iteration limits checked here, before any derivation can start.
    [[nodiscard]] static BackupKeyBag parse(std::span<const std::uint8_t> bytes);

    /// The passcode key, then the class keys unwrapped with it (the passcode key is wiped on
    /// every path). Throws `IPhoneBackupError::wrongPassword`, `invalidKeyBag` or the
    /// derivation's `BackupCryptoError`.
    [[nodiscard]] ClassKeys unlock(std::span<const std::uint8_t> password) const;
    /// PBKDF2-SHA256 over DPSL and DPIC when DPIC is present and not 0, then PBKDF2-SHA1 over
    /// SALT and ITER: 32 bytes.
    [[nodiscard]] SecretBuffer passcodeKey(std::span<const std::uint8_t> password) const;
    /// Unwraps the classes with WRAP exactly 2 in ascending order; the first integrity failure
    /// is the wrong password.
    [[nodiscard]] ClassKeys unwrapClassKeys(const SecretBuffer& passcodeKey) const;

    friend bool operator==(const BackupKeyBag&, const BackupKeyBag&) = default;
};
}  // namespace pelliton
