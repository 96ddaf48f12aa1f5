/*
 * Converts a backup summary into a message source and to and from JSON. `writeValue` and
 * `readValue` are a pair: a key renamed in one must be renamed in the other, or stored summaries
 * no longer read back. The system version is stored as recorded and loses its prefix only on the
 * way into a `SourceInfo`.
 */
#include "messages/backup/BackupSummary.h"

#include <array>

#include "messages/records/KeyedCoding.h"
#include "platform/Unicode.h"

namespace pelliton {
SourceInfo BackupSummary::sourceInfo() const {
    return SourceInfo{
        .kind = SourceKind::iPhoneBackup,
        .label = isEncrypted ? "iPhone backup (encrypted)" : "iPhone backup",
        .path = url.path(),
        .deviceName = deviceName,
        .systemVersion = productVersion ? std::optional(stripSystemPrefix(*productVersion)) : std::nullopt,
        .capturedAt = lastBackupDate,
        .ownerHandle = phoneNumber,
    };
}

std::string stripSystemPrefix(std::string_view text) {
    // Each prefix ends in a space, so "iOS17" is left whole. No prefix begins another, so their
    // order does not matter.
    static constexpr std::array<std::string_view, 3> prefixes{"iOS ", "iPadOS ", "macOS "};
    const std::string_view trimmed = platform::Unicode::trimSpaceOrTab(text);
    for (const std::string_view prefix : prefixes) {
        // Returns at the first match, so one prefix at most is dropped: " iPadOS 17.2" gives
        // "17.2". A bare "iOS " stays "iOS", since trimming has already removed the space the
        // prefix needs.
        if (trimmed.starts_with(prefix)) return std::string(trimmed.substr(prefix.size()));
    }
    return std::string(trimmed);
}

nlohmann::json writeValue(const BackupSummary& value) {
    nlohmann::json json = nlohmann::json::object();
    KeyedCoding::put(json, "id", value.id);
    KeyedCoding::put(json, "url", value.url);
    KeyedCoding::putOptional(json, "deviceName", value.deviceName);
    KeyedCoding::putOptional(json, "productType", value.productType);
    KeyedCoding::putOptional(json, "productVersion", value.productVersion);
    KeyedCoding::putOptional(json, "buildVersion", value.buildVersion);
    KeyedCoding::putOptional(json, "lastBackupDate", value.lastBackupDate);
    KeyedCoding::put(json, "isEncrypted", value.isEncrypted);
    KeyedCoding::putOptional(json, "phoneNumber", value.phoneNumber);
    return json;
}

// The unnamed pointer carries no data; its type selects the overload, as C++ cannot overload on
// the return type alone.
BackupSummary readValue(const nlohmann::json& json, BackupSummary*) {
    const nlohmann::json& object = KeyedCoding::requireObject(json);
    // Designated initialisers must follow the order in which the struct declares its fields.
    return BackupSummary{
        .id = KeyedCoding::required<std::string>(object, "id"),
        .url = KeyedCoding::required<FileURL>(object, "url"),
        .deviceName = KeyedCoding::optional<std::string>(object, "deviceName"),
        .productType = KeyedCoding::optional<std::string>(object, "productType"),
        .productVersion = KeyedCoding::optional<std::string>(object, "productVersion"),
        .buildVersion = KeyedCoding::optional<std::string>(object, "buildVersion"),
        .lastBackupDate = KeyedCoding::optional<Date>(object, "lastBackupDate"),
        .isEncrypted = KeyedCoding::required<bool>(object, "isEncrypted"),
        .phoneNumber = KeyedCoding::optional<std::string>(object, "phoneNumber"),
    };
}
}  // namespace pelliton
