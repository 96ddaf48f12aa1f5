#pragma once

#include <optional>
#include <string>

#include "platform/HashAll.h"

namespace pelliton {
/// One file that a source's messages were read from, with its SHA-256.
struct SourceFingerprint {
    std::string sourcePath{};  // the source's `path`
    std::string fileName{};    // last path component
    std::string sha256{};      // of the file as read, lower-case hexadecimal
    bool isDecryptedCopy = false;
    std::optional<std::string> storedSHA256{};  // of the stored, encrypted file; absent when unreadable
    std::optional<std::string> storedPath{};    // relative to the source's folder when inside it
    friend bool operator==(const SourceFingerprint&, const SourceFingerprint&) = default;
};
}  // namespace pelliton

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
