#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

struct sqlite3_stmt;

namespace pelliton {
/// The archived record of one backup file (the "file" column of the file index), decoded from
/// a keyed archive rooted in an "MBFile" object.
struct BackupMBFileRecord {
    std::int64_t size = 0;
    std::int64_t protectionClass = 0;
    std::optional<std::vector<std::uint8_t>> encryptionKey{};

    /// No value for empty bytes, no keyed archive, a root of another class, a class outside
    /// MBFile, NSData and NSMutableData, or a Size or ProtectionClass that is no integer.
    [[nodiscard]] static std::optional<BackupMBFileRecord> decode(std::span<const std::uint8_t> bytes);
    /// The record as a keyed archive (a binary property list) that `decode` reads back: Size and
    /// ProtectionClass as integers, EncryptionKey as data when there is one.
    [[nodiscard]] std::vector<std::uint8_t> encode() const;
    friend bool operator==(const BackupMBFileRecord&, const BackupMBFileRecord&) = default;
};

/// A blob column of the current row: no value for NULL, empty bytes for an empty blob.
[[nodiscard]] std::optional<std::vector<std::uint8_t>> blobColumnData(int column, sqlite3_stmt* statement);
}  // namespace pelliton
