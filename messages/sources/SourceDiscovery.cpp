/*
 * Finds the sources that can be offered and gives each an entry, a fingerprint and, where it
 * cannot be opened, a reason. `discover` looks at this computer's database first, then sends the
 * backup root and the extra folders through `discoverBackups`, which gets its candidates from
 * `scanFolder`. One result gathers sources, problems and the access flag, and one set of paths
 * drops repeats. Trouble with a folder becomes an entry, a flag or a problem, so the remaining
 * folders are still searched, while a cancellation passes straight through.
 */
#include "messages/sources/SourceDiscovery.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <set>

#include <sys/stat.h>
#include <sys/utsname.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include "messages/backup/BackupLocator.h"
#include "messages/backup/BackupLocatorError.h"
#include "messages/database/SafeFile.h"
#include "messages/library/LibraryText.h"
#include "platform/Cancellation.h"
#include "platform/Files.h"
#include "platform/Filled.h"
#include "platform/SHA256.h"

namespace pelliton::SourceDiscovery {
namespace {
constexpr std::string_view notARegularFileReason = "chat.db is not a regular file";

/// The shortest text that reads back as the same double, with at least one decimal.
std::string secondsText(double seconds) {
    // Fixed notation keeps exponents out of the text: 1700000000.5 stays "1700000000.5" and
    // 1700000000 becomes "1700000000.0". A value whose text needs more than 64 characters makes
    // `to_chars` fail and gives "0.0".
    std::array<char, 64> buffer{};
    const auto [end, error] =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), seconds, std::chars_format::fixed);
    std::string text = error == std::errc() ? std::string(buffer.data(), end) : "0.0";
    if (text.find('.') == std::string::npos) text += ".0";
    return text;
}

/// Leading decimal digits of `text`, moving it past them.
std::string_view leadingNumber(std::string_view& text) {
    // For "6.1.0" this returns "6" and leaves ".1.0" in `text`. Without a leading digit the result
    // is empty and `text` is unchanged. The returned view points into the caller's characters, so
    // it must not outlive them.
    std::size_t count = 0;
    while (count < text.size() && text[count] >= '0' && text[count] <= '9') ++count;
    const std::string_view number = text.substr(0, count);
    text.remove_prefix(count);
    return number;
}

/// Seconds since 2001 as seconds since 1970.
constexpr double unixEpochOffset = 978307200.0;

std::string backupFingerprint(const BackupSummary& summary) {
    // A backup without a date counts as 0.0. With a date of 0 seconds since 2001, an unencrypted
    // backup's fingerprint begins "978307200.0|false|", followed by the signature of its file
    // list.
    const double date = summary.lastBackupDate ? *summary.lastBackupDate + unixEpochOffset : 0.0;
    return secondsText(date) + "|" + (summary.isEncrypted ? "true" : "false") + "|" +
           fileSignature(std::filesystem::path(summary.url.path()) / "Manifest.db");
}

std::string damagedFingerprint(const std::filesystem::path& folder) {
    // The "unreadable|" prefix keeps this apart from a readable backup's fingerprint, which begins
    // with a number. Marker files that are absent still contribute "0.0:-1", so one that appears
    // later changes the text.
    std::vector<std::filesystem::path> markers;
    for (const auto name : backupMarkerFiles) markers.push_back(folder / name);
    return "unreadable|" + fileSignatures(markers);
}

bool isPermissionDenied(const std::exception& error) {
    // The cast gives null for other exception types, which therefore do not count as a refusal.
    const auto* locator = dynamic_cast<const BackupLocatorError*>(&error);
    return locator && locator->kind() == BackupLocatorError::Case::permissionDenied;
}

/// The backups one folder yields, or none when it yields nothing (noted in the result).
std::optional<BackupScan> scanFolder(const std::filesystem::path& folder, DiscoveryResult& result) {
    // A folder holding the backup files itself is one backup, never scanned for subfolders.
    if (itemExistsNoFollow("Manifest.plist", folder) || itemExistsNoFollow("Info.plist", folder)) {
        // A folder that looks like a backup but cannot be summarized is returned as damaged
        // instead of being dropped, so it still appears in the list with its reason.
        try {
            return BackupScan{.backups = {BackupLocator::summary(folder)}};
        } catch (const platform::Cancelled&) {
            // This handler comes before the general one so that a cancellation ends discovery
            // instead of being listed as a damaged backup.
            throw;
        } catch (const std::exception& error) {
            const std::filesystem::path path = platform::standardizedPath(folder);
            return BackupScan{.damaged = {{path.filename().string(),
                                           *FileURL::fromPath(path.string()),
                                           BackupLocator::damageReason(error),
                                           isPermissionDenied(error)}}};
        }
    }
    try {
        return BackupLocator(folder).scan();
    } catch (const platform::Cancelled&) {
        throw;
    } catch (const std::exception& error) {
        // A refusal only raises the flag, because access can be asked for; other failures are kept
        // as problems. Either way the caller gets no scan and goes on to the next folder.
        if (isPermissionDenied(error)) {
            result.accessDenied = true;
        } else {
            result.problems.push_back(LibraryError::from(error, /*isBackup=*/true));
        }
    }
    return std::nullopt;
}

void discoverBackups(const std::filesystem::path& folder, std::set<std::string>& seen,
                     DiscoveryResult& result) {
    const auto scan = scanFolder(folder, result);
    if (!scan) return;
    for (const BackupSummary& summary : scan->backups) {
        const std::string path = platform::standardizedPath(summary.url.path());
        // The standardized path is the key, so a backup reached both through the root and through
        // an extra folder is listed once, from where it was met first. The damaged loop below uses
        // the same set.
        if (!seen.insert(path).second) continue;
        // Without its file list a backup gives nothing: one the account may not read is listed
        // as unread, as a refused folder is, and the access still asked for.
        const std::filesystem::path fileList = std::filesystem::path(path) / "Manifest.db";
        // Only a refusal diverts the backup here. When the file list is missing, the backup is
        // still listed as readable below.
        if (databaseStatus(fileList) == DatabaseStatus::accessDenied) {
            result.accessDenied = true;
            result.sources.push_back(
                {.entry = {.id = backupEntryID(path),
                           .kind = SourceEntry::Kind::iPhoneBackup(summary.url.path(), summary.isEncrypted),
                           .title = summary.deviceName.value_or("iPhone backup"),
                           .subtitle = std::string(LibraryText::unreadableBackup),
                           .unreadableReason =
                               platform::filled(LibraryText::accountCannotRead, {fileList.string()})},
                 .fingerprint = damagedFingerprint(summary.url.path()),
                 .unreadable = LibraryError::noAccess()});
            // The entry above carries no `backup` summary, and skipping the rest keeps the same
            // folder from being listed a second time as readable.
            continue;
        }
        result.sources.push_back(
            {.entry = {.id = backupEntryID(path),
                       .kind = SourceEntry::Kind::iPhoneBackup(summary.url.path(), summary.isEncrypted),
                       .title = summary.deviceName.value_or("iPhone backup"),
                       .subtitle = backupLabel(summary),
                       .isLocked = summary.isEncrypted},
             .backup = summary,
             .fingerprint = backupFingerprint(summary)});
    }
    for (const DamagedBackup& damaged : scan->damaged) {
        const std::string path = platform::standardizedPath(damaged.url.path());
        if (!seen.insert(path).second) continue;
        // A folder the account may not read is listed as unread, and the access still asked for.
        if (damaged.isRefused) result.accessDenied = true;
        // A damaged folder has no summary to draw on, so the title is the generic one and the
        // encryption flag is passed as false.
        result.sources.push_back(
            {.entry = {.id = backupEntryID(path),
                       .kind = SourceEntry::Kind::iPhoneBackup(damaged.url.path(), false),
                       .title = "iPhone backup",
                       .subtitle = std::string(LibraryText::unreadableBackup),
                       .unreadableReason = damaged.reason},
             .fingerprint = damagedFingerprint(damaged.url.path()),
             .unreadable = damaged.isRefused
                               ? LibraryError::noAccess()
                               : LibraryError::backupUnreadable(damaged.id + ": " + damaged.reason)});
    }
}

void discoverThisComputer(const LibraryLocations& locations, DiscoveryResult& result) {
    const std::filesystem::path database = locations.homeDirectory / "Library/Messages/chat.db";
    SourceEntry entry{.id = "mac",
                      .kind = SourceEntry::Kind::macMessages(database),
                      .title = std::string(LibraryText::ThisComputer::messagesTitle),
                      .subtitle = macOSLabel()};
    std::filesystem::path wal = database;
    // `+=` appends to the file name and gives "chat.db-wal"; `/=` would add a path component
    // instead.
    wal += "-wal";
    // The newest messages are in the "-wal": one the account may not read leaves the database as
    // unread as a refused database does.
    const DatabaseStatus status = databaseStatus(database);
    // The companion file is tested only once the database itself is readable. Only a refusal
    // counts against it: a missing "-wal" leaves the database readable.
    const bool walRefused =
        status == DatabaseStatus::readable && databaseStatus(wal) == DatabaseStatus::accessDenied;
    switch (walRefused ? DatabaseStatus::accessDenied : status) {
        case DatabaseStatus::readable: {
            // Both files go into the fingerprint, because a new message may change the "-wal"
            // alone. Without a "-wal" the second part is "0.0:-1".
            result.sources.push_back(
                {.entry = std::move(entry), .fingerprint = fileSignatures({database, wal})});
            return;
        }
        // Without a database nothing is listed and no problem is noted.
        case DatabaseStatus::missing: return;
        case DatabaseStatus::accessDenied: {
            // Listed as unread, so no exhibit claims what it may hold; the flag still asks for access.
            result.accessDenied = true;
            // The reason names the file that was actually refused, which may be the "-wal" and not
            // the database.
            entry.unreadableReason =
                platform::filled(LibraryText::accountCannotRead, {(walRefused ? wal : database).string()});
            result.sources.push_back({.entry = std::move(entry),
                                      .fingerprint = "unreadable",
                                      .unreadable = LibraryError::noAccess()});
            return;
        }
        case DatabaseStatus::notARegularFile:
            entry.unreadableReason = std::string(notARegularFileReason);
            result.sources.push_back({.entry = std::move(entry),
                                      .fingerprint = "unreadable",
                                      .unreadable = LibraryError::messagesUnreadable(
                                          std::string(notARegularFileReason), LibraryError::Cause::damaged)});
            return;
    }
}
}  // namespace

DiscoveryResult discover(const LibraryLocations& locations) {
    DiscoveryResult result;
    discoverThisComputer(locations, result);
    // The set outlives the single calls, so repeats are caught across the root and the extra
    // folders as well as within one of them.
    std::set<std::string> seen;
    discoverBackups(locations.backupRoot, seen, result);
    for (const auto& folder : locations.extraBackupFolders) discoverBackups(folder, seen, result);
    return result;
}

DatabaseStatus databaseStatus(const std::filesystem::path& url) {
    // The kind is settled before anything is opened, so folders and special files never reach the
    // trial open below; only a regular file does.
    switch (SafeFile::kind(url)) {
        case SafeFile::Kind::missing: return DatabaseStatus::missing;
        case SafeFile::Kind::directory:
        case SafeFile::Kind::other: return DatabaseStatus::notARegularFile;
        case SafeFile::Kind::notPermitted: return DatabaseStatus::accessDenied;
        case SafeFile::Kind::regularFile: break;
    }
    // The file is opened just to learn whether it can be, and the result is discarded. A file can
    // exist as a regular one and still refuse to open.
    try {
        (void)SafeFile::openForReading(url);
        return DatabaseStatus::readable;
    } catch (const SafeFileError& error) {
        // The file may change between the kind check and the open, so the open's errors are sorted
        // into the same statuses once more.
        if (error.kind() == SafeFileError::Case::notARegularFile) return DatabaseStatus::notARegularFile;
        if (error.kind() != SafeFileError::Case::cannotOpen) return DatabaseStatus::readable;
        // The error code is consulted only for `cannotOpen`, the kinds before it having returned
        // already. EPERM and EACCES both mean a refusal, while ENOTDIR means that a parent in the
        // path is not a folder, so the file cannot exist.
        if (error.code() == EPERM || error.code() == EACCES) return DatabaseStatus::accessDenied;
        if (error.code() == ENOENT || error.code() == ENOTDIR) return DatabaseStatus::missing;
        // Says nothing of existence or permission: listed, and opening reports the real error.
        return DatabaseStatus::readable;
    } catch (const platform::FileError& error) {
        // The platform's own file errors follow the same rule: missing and refused are told apart,
        // and the remaining kinds count as readable.
        if (error.kind() == platform::FileError::Kind::notFound) return DatabaseStatus::missing;
        if (error.kind() == platform::FileError::Kind::permissionDenied) return DatabaseStatus::accessDenied;
        return DatabaseStatus::readable;
    }
}

std::string fileSignature(const std::filesystem::path& url) {
    struct stat status {};
    // A size of -1 cannot belong to a real file, so a missing file differs even from an empty one
    // dated 1970, which gives "0.0:0".
    if (::lstat(url.c_str(), &status) != 0) return "0.0:-1";
    // Seconds and nanoseconds are merged into one double. Near 1.7 billion seconds a double moves
    // in steps of about 0.24 microseconds, so finer differences in time are rounded away. A time
    // of 1700000000.5 with 4096 bytes gives "1700000000.5:4096".
    const double modified =
        static_cast<double>(status.st_mtim.tv_sec) + static_cast<double>(status.st_mtim.tv_nsec) / 1e9;
    return secondsText(modified) + ":" + std::to_string(static_cast<std::int64_t>(status.st_size));
}

std::string fileSignatures(const std::vector<std::filesystem::path>& urls) {
    std::string text;
    for (std::size_t index = 0; index < urls.size(); ++index) {
        // The order of the paths is part of the result, so callers must pass them in the same
        // order for two texts to be comparable.
        if (index > 0) text += ",";
        text += fileSignature(urls[index]);
    }
    return text;
}

std::string backupEntryID(std::string_view text) {
    // The same text gives the same ID on each run, so callers in this code pass the standardized
    // path; another spelling of the path would give another ID.
    const std::string digest = platform::SHA256::hex(platform::SHA256::hash(text));
    return "backup-" + digest.substr(0, 12);
}

std::string backupLabel(const BackupSummary& summary) {
    std::vector<std::string> parts;
    // A product version may already name its system ("iOS 17.4").
    if (summary.productVersion) {
        // The prefix is stripped and then added again, so "17.4" and "iOS 17.4" both become "iOS
        // 17.4". A version that is empty after stripping is left out.
        if (const std::string version = stripSystemPrefix(*summary.productVersion); !version.empty())
            parts.push_back("iOS " + version);
    }
    if (summary.lastBackupDate) {
        UErrorCode status = U_ZERO_ERROR;
        // The fixed locale keeps the month names in English whatever the user's settings; the day
        // is taken in the default time zone. If ICU cannot build the format, the label goes
        // without a date.
        icu::SimpleDateFormat format(icu::UnicodeString(u"d MMM yyyy"), icu::Locale("en_US_POSIX"), status);
        if (U_SUCCESS(status)) {
            icu::UnicodeString text;
            // ICU counts milliseconds since 1970 while the summary counts seconds since 2001: a
            // stored 0 becomes 978307200000, which is 1 Jan 2001 in UTC.
            format.format((*summary.lastBackupDate + unixEpochOffset) * 1000.0, text);
            std::string date;
            text.toUTF8String(date);
            parts.push_back("backed up " + date);
        }
    }
    if (summary.isEncrypted) parts.emplace_back("encrypted");
    if (parts.empty()) return "iPhone backup";
    // With all three parts present the label reads like "iOS 17.4 · backed up 5 Mar 2024 ·
    // encrypted".
    std::string label;
    for (std::size_t index = 0; index < parts.size(); ++index) {
        if (index > 0) label += " \u00B7 ";
        label += parts[index];
    }
    return label;
}

std::optional<std::string> runningSystemVersion() {
    utsname system{};
    if (::uname(&system) != 0) return std::nullopt;
    std::string_view release = system.release;
    // The views point into `system`, so the parts are copied into a new string before returning. A
    // release of "6.1.0-18" gives "6.1", and "6" alone gives "6.0". One that does not begin with a
    // digit gives none.
    const std::string_view major = leadingNumber(release);
    if (major.empty()) return std::nullopt;
    std::string_view minor;
    if (release.starts_with('.')) {
        release.remove_prefix(1);
        minor = leadingNumber(release);
    }
    return std::string(major) + "." + std::string(minor.empty() ? "0" : minor);
}

std::string macOSLabel() {
    std::string label(LibraryText::ThisComputer::systemName);
    // When the version cannot be read, the label is the system name alone.
    if (const auto version = runningSystemVersion()) label += " " + *version;
    return label;
}
}  // namespace pelliton::SourceDiscovery
