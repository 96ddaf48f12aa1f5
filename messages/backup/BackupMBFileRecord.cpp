#include "messages/backup/BackupMBFileRecord.h"

#include <string>

#include <sqlite3.h>

#include "platform/KeyedArchive.h"

namespace pelliton {
namespace {
bool isDataClass(const std::string& name) { return name == "NSData" || name == "NSMutableData"; }

/// The integer under `key`: 0 when absent, no value when it is something else.
std::optional<std::int64_t> integerField(const platform::PropertyList& record, std::string_view key) {
    const auto* value = record.find(key);
    if (!value) return 0;
    if (const auto* number = value->integer()) return *number;
    return std::nullopt;
}

struct Refused {};

/// EncryptionKey: raw data, or an NSData object holding "NS.data". Another kind of value gives
/// no key; an object of a class outside the allowed ones refuses the whole record, as secure
/// decoding does.
std::optional<std::vector<std::uint8_t>> storedEncryptionKey(const platform::KeyedArchive& archive,
                                                             const platform::PropertyList& record) {
    const auto* stored = record.find("EncryptionKey");
    if (!stored) return std::nullopt;
    const auto* value = archive.resolve(*stored);
    if (!value) return std::nullopt;
    if (const auto* data = value->data()) return *data;
    if (!value->dictionary()) return std::nullopt;
    const auto className = archive.className(*value);
    if (!className || !isDataClass(*className)) throw Refused{};
    const auto* bytes = value->find("NS.data");
    if (!bytes) return std::nullopt;
    const auto* resolved = archive.resolve(*bytes);
    if (!resolved || !resolved->data()) return std::nullopt;
    return *resolved->data();
}
}  // namespace

std::optional<BackupMBFileRecord> BackupMBFileRecord::decode(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return std::nullopt;
    const auto archive = platform::KeyedArchive::create(bytes);
    if (!archive) return std::nullopt;
    const platform::PropertyList& root = archive->root();
    if (!root.dictionary() || archive->className(root) != "MBFile") return std::nullopt;
    const auto size = integerField(root, "Size");
    const auto protectionClass = integerField(root, "ProtectionClass");
    if (!size || !protectionClass) return std::nullopt;
    try {
        return BackupMBFileRecord{.size = *size,
                                  .protectionClass = *protectionClass,
                                  .encryptionKey = storedEncryptionKey(*archive, root)};
    } catch (const Refused&) {
        return std::nullopt;
    }
}

std::optional<std::vector<std::uint8_t>> blobColumnData(int column, sqlite3_stmt* statement) {
    if (sqlite3_column_type(statement, column) == SQLITE_NULL) return std::nullopt;
    const void* blob = sqlite3_column_blob(statement, column);
    const int length = sqlite3_column_bytes(statement, column);
    if (length < 1 || !blob) return std::vector<std::uint8_t>{};
    const auto* start = static_cast<const std::uint8_t*>(blob);
    return std::vector<std::uint8_t>(start, start + length);
}
}  // namespace pelliton
