#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "messages/backup/BackupPath.h"
#include "platform/HashAll.h"

namespace pelliton {
/// One row of the backup's file index with its archived record's values.
struct BackupFileEntry {
    std::string fileID{};
    std::string domain{};
    std::string relativePath{};
    std::int64_t flags = 0;  // 1 a regular file, 2 a folder
    std::optional<std::int64_t> size{};
    std::optional<std::uint32_t> protectionClass{};
    /// The stored file key: its class prefix and the wrapped key.
    std::optional<std::vector<std::uint8_t>> encryptionKey{};

    [[nodiscard]] BackupPath path() const { return {domain, relativePath}; }
    [[nodiscard]] bool isFile() const { return flags == 1; }
    [[nodiscard]] bool isDirectory() const { return flags == 2; }
    friend bool operator==(const BackupFileEntry&, const BackupFileEntry&) = default;
};
}  // namespace pelliton

template <>
struct std::hash<pelliton::BackupFileEntry> {
    std::size_t operator()(const pelliton::BackupFileEntry& entry) const noexcept {
        const auto& key = entry.encryptionKey;
        const std::size_t keyHash =
            key ? std::hash<std::string_view>{}({reinterpret_cast<const char*>(key->data()), key->size()}) + 1
                : 0;
        return platform::hashAll(entry.fileID,
                                 entry.domain,
                                 entry.relativePath,
                                 entry.flags,
                                 entry.size,
                                 entry.protectionClass,
                                 keyHash);
    }
};
