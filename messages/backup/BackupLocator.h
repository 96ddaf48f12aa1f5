#pragma once

#include <array>
#include <cstddef>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "messages/backup/BackupSummary.h"
#include "messages/records/Date.h"
#include "platform/PropertyList.h"

namespace pelliton {
/// The names that make a folder a backup folder even when it cannot be summarised.
inline constexpr std::array<std::string_view, 4> backupMarkerFiles{
    "Info.plist", "Manifest.plist", "Manifest.db", "Status.plist"};

/// The largest Info.plist or Manifest.plist read: a huge or sparse file in a scanned folder
/// must not make a refresh allocate without bound.
inline constexpr std::size_t maxBackupPropertyListBytes = 64 * 1024 * 1024;

/// How a file error reads for the user: missing, refused, or anything else.
enum class FileErrorKind { notFound, permissionDenied, other };

/// Finds the phone backups in one folder that holds a subfolder per backup. Failures throw
/// `BackupLocatorError`.
class BackupLocator {
public:
    explicit BackupLocator(std::filesystem::path root) : m_root(std::move(root)) {}

    [[nodiscard]] const std::filesystem::path& root() const { return m_root; }
    /// The home folder + "Library/Application Support/MobileSync/Backup".
    [[nodiscard]] static std::filesystem::path defaultRoot();

    /// The summaries (newest first, undated last, then by id) and the damaged folders (by id)
    /// of the root's visible subfolders, among them those the account may not read (refused);
    /// a missing root is an empty scan. Throws `permissionDenied` or `unreadable` for the root.
    [[nodiscard]] BackupScan scan() const;
    /// The summaries of `scan`.
    [[nodiscard]] std::vector<BackupSummary> backups() const;

    /// Reads Info.plist, then Manifest.plist; `notABackup` when both are missing.
    [[nodiscard]] static BackupSummary summary(const std::filesystem::path& folder);
    /// A property-list dictionary, no value when the file does not exist. A link, a folder
    /// or a file over `maxBackupPropertyListBytes` is `unreadable`, never read.
    [[nodiscard]] static std::optional<platform::PropertyList> loadPropertyList(
        const std::filesystem::path& file);
    /// The one-line reason a `DamagedBackup` shows for a summary's error.
    [[nodiscard]] static std::string damageReason(const std::exception& error);
    /// Whether any of `backupMarkerFiles` exists in the folder (links not followed).
    [[nodiscard]] static bool hasBackupFiles(const std::filesystem::path& folder);

private:
    std::filesystem::path m_root;
};

/// Whether `lstat` succeeds on folder / name: a dangling link counts as existing.
[[nodiscard]] bool itemExistsNoFollow(std::string_view name, const std::filesystem::path& folder);
/// Sorts a file error by the errno it carries (of the nested error first): 1 or 13 refused,
/// 2 or 20 missing.
[[nodiscard]] FileErrorKind classifyFileError(const std::exception& error);
/// The date when it lies between 1970-01-01 and 2102-01-02 UTC, both included.
[[nodiscard]] std::optional<Date> plausibleDate(std::optional<Date> date);
}  // namespace pelliton
