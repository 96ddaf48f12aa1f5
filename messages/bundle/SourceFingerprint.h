#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/Enum.h"
#include "platform/HashAll.h"

namespace pelliton {
/// One file that a source's messages were read from, with its SHA-256.
struct SourceFingerprint {
    /// The keys of the keyed form, one per field, in field order.
    enum class CodingKeys { sourcePath, fileName, sha256, isDecryptedCopy, storedSHA256, storedPath };

    std::string sourcePath{};  // the source's path
    std::string fileName{};    // the last path component of the file read
    std::string sha256{};      // of the file as read
    /// The file read is a decrypted copy of a file stored encrypted (an encrypted backup).
    bool isDecryptedCopy = false;
    /// Of the file as stored, encrypted; absent when it could not be read.
    std::optional<std::string> storedSHA256{};
    /// The stored file's path, relative to the source's folder when it lies inside it.
    std::optional<std::string> storedPath{};
    friend bool operator==(const SourceFingerprint&, const SourceFingerprint&) = default;

    /// One fingerprint per file, in order, not decrypted copies; throws the first hashing error
    /// and gives no list then.
    [[nodiscard]] static std::vector<SourceFingerprint> ofFiles(
        std::string_view sourcePath, const std::vector<std::filesystem::path>& files);
};

/// Each fingerprint at its first occurrence only, in order.
[[nodiscard]] std::vector<SourceFingerprint> uniqueSourceFingerprints(
    const std::vector<SourceFingerprint>& fingerprints);

/// The optional fields only when present; reading takes a missing `isDecryptedCopy` as false.
[[nodiscard]] nlohmann::json writeValue(const SourceFingerprint& value);
[[nodiscard]] SourceFingerprint readValue(const nlohmann::json& json, SourceFingerprint*);
[[nodiscard]] std::string_view rawValue(SourceFingerprint::CodingKeys key);
}  // namespace pelliton

template <>
inline constexpr std::array platform::allCases<pelliton::SourceFingerprint::CodingKeys>{
    pelliton::SourceFingerprint::CodingKeys::sourcePath,
    pelliton::SourceFingerprint::CodingKeys::fileName,
    pelliton::SourceFingerprint::CodingKeys::sha256,
    pelliton::SourceFingerprint::CodingKeys::isDecryptedCopy,
    pelliton::SourceFingerprint::CodingKeys::storedSHA256,
    pelliton::SourceFingerprint::CodingKeys::storedPath};

template <>
struct std::hash<pelliton::SourceFingerprint> {
    std::size_t operator()(const pelliton::SourceFingerprint& fingerprint) const noexcept {
        return platform::hashAll(fingerprint.sourcePath,
                                 fingerprint.fileName,
                                 fingerprint.sha256,
                                 fingerprint.isDecryptedCopy,
                                 fingerprint.storedSHA256,
                                 fingerprint.storedPath);
    }
};
