#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "messages/records/Date.h"
#include "messages/records/FileURL.h"
#include "messages/records/SourceInfo.h"
#include "platform/HashAll.h"

namespace pelliton {
/// One readable phone backup folder and what its Info.plist and Manifest.plist say about the
/// device.
struct BackupSummary {
    std::string id{};  // the folder's last path component
    FileURL url = *FileURL::fromPath("/");
    std::optional<std::string> deviceName{};
    std::optional<std::string> productType{};
    std::optional<std::string> productVersion{};  // may carry a system-name prefix
    std::optional<std::string> buildVersion{};
    std::optional<Date> lastBackupDate{};
    bool isEncrypted = false;
    std::optional<std::string> phoneNumber{};  // exactly as recorded

    /// The backup as a message source: kind, label, path and the device's fields.
    [[nodiscard]] SourceInfo sourceInfo() const;
    friend bool operator==(const BackupSummary&, const BackupSummary&) = default;
};

/// A folder that holds backup files but cannot be summarised.
struct DamagedBackup {
    std::string id{};
    FileURL url = *FileURL::fromPath("/");
    std::string reason{};  // one line for the user
    /// The account may not read the folder or its property lists: it may be whole, but unread.
    bool isRefused = false;
    friend bool operator==(const DamagedBackup&, const DamagedBackup&) = default;
};

/// The result of scanning a backups folder.
struct BackupScan {
    std::vector<BackupSummary> backups{};  // newest first, undated last
    std::vector<DamagedBackup> damaged{};  // by id
};

/// Trims spaces and tabs, then drops one leading "iOS ", "iPadOS " or "macOS " (case-sensitive).
[[nodiscard]] std::string stripSystemPrefix(std::string_view text);

/// `id`, `url` and `isEncrypted` are required; the optional fields are written only when present.
[[nodiscard]] nlohmann::json writeValue(const BackupSummary& value);
[[nodiscard]] BackupSummary readValue(const nlohmann::json& json, BackupSummary*);
}  // namespace pelliton

template <>
struct std::hash<pelliton::BackupSummary> {
    std::size_t operator()(const pelliton::BackupSummary& summary) const noexcept {
        return platform::hashAll(summary.id,
                                 summary.url,
                                 summary.deviceName,
                                 summary.productType,
                                 summary.productVersion,
                                 summary.buildVersion,
                                 summary.lastBackupDate,
                                 summary.isEncrypted,
                                 summary.phoneNumber);
    }
};

template <>
struct std::hash<pelliton::DamagedBackup> {
    std::size_t operator()(const pelliton::DamagedBackup& damaged) const noexcept {
        return platform::hashAll(damaged.id, damaged.url, damaged.reason, damaged.isRefused);
    }
};
