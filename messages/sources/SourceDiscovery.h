#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "messages/backup/BackupSummary.h"
#include "messages/library/LibraryError.h"
#include "messages/library/LibraryLocations.h"
#include "messages/library/SourceEntry.h"

namespace pelliton {
class OpenSource;

/// One source found by discovery, not opened.
struct DiscoveredSource {
    SourceEntry entry{};
    /// The summary of a readable backup; absent for this computer and for damaged backups.
    std::optional<BackupSummary> backup{};
    /// Changes whenever the files behind the source change; from file attributes only.
    std::string fingerprint{};
    /// Why a listed source cannot be opened.
    std::optional<LibraryError> unreadable{};
};

/// The sources of one discovery and what stopped it from seeing more.
struct DiscoveryResult {
    std::vector<DiscoveredSource> sources{};
    /// The system refused to let us read this computer's database or a backup folder or file.
    bool accessDenied = false;
    /// Failures not tied to one listed source.
    std::vector<LibraryError> problems{};
};

/// Finds this computer's Messages database and the phone backups without opening them, and opens
/// what it found. Discovery only stats, lists and reads small property lists; it never fails.
namespace SourceDiscovery {
enum class DatabaseStatus { readable, missing, accessDenied, notARegularFile };

/// This computer's database, then the backup root, then the extra folders; each backup once. Only a
/// cancellation is thrown.
[[nodiscard]] DiscoveryResult discover(const LibraryLocations& locations);
[[nodiscard]] DatabaseStatus databaseStatus(const std::filesystem::path& url);
/// Modification time in seconds since 1970 (shortest round-trip text, at least one decimal),
/// ":", size in bytes; "0.0:-1" when the attributes cannot be read. A link is not followed.
[[nodiscard]] std::string fileSignature(const std::filesystem::path& url);
/// The signatures joined by ",".
[[nodiscard]] std::string fileSignatures(const std::vector<std::filesystem::path>& urls);
/// "backup-" + the first 6 bytes of the SHA-256 of the text, as 12 lower-case hex digits.
[[nodiscard]] std::string backupEntryID(std::string_view text);
/// The subtitle of a readable backup: its system version, date and encryption, joined by " · ".
[[nodiscard]] std::string backupLabel(const BackupSummary& summary);
/// The subtitle of this computer's source: the system's name with its major and minor version.
[[nodiscard]] std::string macOSLabel();
/// The running kernel's major and minor version ("6.1"), none when `uname` does not say.
[[nodiscard]] std::optional<std::string> runningSystemVersion();

/// Opens a backup (unlocked with the password when it is encrypted) with its address book, call
/// history and attachments. The password only unlocks the backup: it is held in a secret buffer
/// wiped right after, and never kept. Throws `LibraryError` or `platform::Cancelled`; a failure
/// leaves no private folder behind.
[[nodiscard]] std::shared_ptr<OpenSource> openBackupSource(const DiscoveredSource& discovered,
                                                           const BackupSummary& summary,
                                                           std::optional<std::string_view> password);
/// Opens this computer's Messages database through a private copy with the home folder's
/// address books, call history and attachment folders. Throws `LibraryError`
/// (`sourceNotFound` for a backup's entry) or `platform::Cancelled`.
[[nodiscard]] std::shared_ptr<OpenSource> openMacSource(const DiscoveredSource& discovered,
                                                        const std::filesystem::path& home);
/// This computer's address books and call history alone, for when its Messages database cannot
/// be read: a source without messages. Throws as `openMacSource`.
[[nodiscard]] std::shared_ptr<OpenSource> openMacNamesAndCalls(const DiscoveredSource& discovered,
                                                               const std::filesystem::path& home);
}  // namespace SourceDiscovery
}  // namespace pelliton
