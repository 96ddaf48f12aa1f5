/*
 * Lists the backups below one root folder. scan() hands each visible subfolder to summary(), which
 * turns Info.plist and Manifest.plist into a BackupSummary, and collects the results as backups or
 * damaged folders. loadPropertyList() reports a missing file as no value and other failures as
 * BackupLocatorError, which is what lets summary() work from one list alone. Directory and file
 * errors are both sorted by errno through classifyCode(). The root path is the only state, and the
 * static methods work on the path they are given.
 */
#include "messages/backup/BackupLocator.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "messages/backup/BackupLocatorError.h"
#include "messages/database/SafeFile.h"
#include "messages/library/LibraryText.h"
#include "platform/Cancellation.h"
#include "platform/Files.h"
#include "platform/Filled.h"
#include "platform/Unicode.h"

namespace pelliton {
namespace {
namespace fs = std::filesystem;
using Dictionary = platform::PropertyList;

/// The errno of the error a nested exception carries.
std::optional<int> underlyingCode(const std::exception& error) {
    // The cast succeeds for errors made with std::throw_with_nested. A stored exception can only
    // be examined by throwing it again, so it is rethrown and caught on the spot.
    const auto* nested = dynamic_cast<const std::nested_exception*>(&error);
    if (!nested || !nested->nested_ptr()) return std::nullopt;
    try {
        std::rethrow_exception(nested->nested_ptr());
    } catch (const std::exception& inner) {
        return SafeFile::posixCode(inner);
    } catch (...) {
        return std::nullopt;
    }
}

// An absent code equals none of these constants and ends as `other`. ENOTDIR counts as missing
// because a path that runs through a plain file leads to nothing.
FileErrorKind classifyCode(std::optional<int> code) {
    if (code == EPERM || code == EACCES) return FileErrorKind::permissionDenied;
    if (code == ENOENT || code == ENOTDIR) return FileErrorKind::notFound;
    return FileErrorKind::other;
}

std::string describeCode(int code) { return std::generic_category().message(code); }

// Accepts a null dictionary, so callers can name a list that was not loaded. A value of another
// type counts as absent.
const platform::PropertyList* textValue(const platform::PropertyList* dictionary, std::string_view key) {
    if (!dictionary) return nullptr;
    const platform::PropertyList* value = dictionary->find(key);
    return value && value->string() ? value : nullptr;
}

/// The first source that holds a text; an empty text counts.
std::optional<std::string> firstText(
    std::initializer_list<std::pair<const platform::PropertyList*, std::string_view>> sources) {
    // The order of the sources is their priority: with no "Product Type" text in Info.plist, the
    // Lockdown "ProductType" is taken.
    for (const auto& [dictionary, key] : sources) {
        if (const auto* value = textValue(dictionary, key)) return *value->string();
    }
    return std::nullopt;
}

std::optional<Date> dateValue(const platform::PropertyList* dictionary, std::string_view key) {
    if (!dictionary) return std::nullopt;
    const platform::PropertyList* value = dictionary->find(key);
    if (!value || !value->date()) return std::nullopt;
    // A date out of range is dropped like a missing one, so summary() goes on to its next source.
    return plausibleDate(value->date()->seconds);
}

// The flag may be stored as a boolean, an integer or a real: true, 1 and 1.0 all mean encrypted. A
// missing manifest, a missing key or another type reads as not encrypted.
bool encryptedFlag(const platform::PropertyList* manifest) {
    const platform::PropertyList* value = manifest ? manifest->find("IsEncrypted") : nullptr;
    if (!value) return false;
    if (const bool* flag = value->boolean()) return *flag;
    if (const auto* integer = value->integer()) return *integer != 0;
    if (const double* real = value->real()) return *real != 0;
    return false;
}

/// The refused file, or its folder when the account may not even look into that.
fs::path refusedPath(const fs::path& file) {
    const fs::path folder = file.parent_path();
    // X_OK on a folder is the right to reach what is inside it, and AT_EACCESS asks for the
    // effective user, the one that file opens are judged by. A bare file name has an empty parent,
    // which would fail the check and be returned as an empty path.
    if (!folder.empty() && ::faccessat(AT_FDCWD, folder.c_str(), X_OK, AT_EACCESS) != 0) return folder;
    return file;
}

bool isVisibleDirectory(const fs::directory_entry& entry) {
    if (entry.path().filename().string().starts_with('.')) return false;
    std::error_code error;
    // The entry itself, never what a link points at.
    const fs::file_status status = entry.symlink_status(error);
    return !error && fs::is_directory(status);
}
}  // namespace

fs::path BackupLocator::defaultRoot() {
    return platform::homeFolder() / "Library/Application Support/MobileSync/Backup";
}

BackupScan BackupLocator::scan() const {
    BackupScan result;
    std::error_code error;
    // With an error code the constructor does not throw for a folder it cannot open; the failure
    // is judged below.
    fs::directory_iterator iterator(m_root, error);
    // Returns only for a missing root, which callers turn into an empty scan; the other two kinds
    // leave by exception.
    const auto failListing = [&](const std::error_code& code) {
        switch (classifyCode(code.value())) {
            case FileErrorKind::notFound: return;
            case FileErrorKind::permissionDenied: throw BackupLocatorError::permissionDenied(m_root.string());
            case FileErrorKind::other: throw BackupLocatorError::unreadable(m_root.string(), code.message());
        }
    };
    if (error) {
        failListing(error);
        return result;
    }
    // A failing increment sets `error` and makes the iterator the end one, so a listing that
    // breaks off leaves the loop and is judged after it.
    for (fs::directory_iterator end; iterator != end; iterator.increment(error)) {
        if (!isVisibleDirectory(*iterator)) continue;
        const fs::path folder = iterator->path();
        try {
            result.backups.push_back(summary(folder));
        } catch (const BackupLocatorError& failure) {
            // One folder the account may not read hides no other: it is listed as unread.
            const bool refused = failure.kind() == BackupLocatorError::Case::permissionDenied;
            // A folder that fails without any marker file is taken for something other than a
            // backup and skipped. A refused one is listed regardless, since the marker check may
            // itself fail there.
            if (refused || hasBackupFiles(folder))
                result.damaged.push_back({folder.filename().string(),
                                          *FileURL::fromPath(folder.string()),
                                          damageReason(failure),
                                          refused});
        } catch (const platform::Cancelled&) {
            // Stands before the general handler so that a cancellation ends the scan instead of
            // marking the folder as damaged.
            throw;
        } catch (const std::exception& failure) {
            if (hasBackupFiles(folder))
                result.damaged.push_back(
                    {folder.filename().string(), *FileURL::fromPath(folder.string()), damageReason(failure)});
        }
    }
    // A root that vanishes partway gives an empty scan, not the part collected so far.
    if (error) {
        failListing(error);
        return {};
    }

    std::stable_sort(result.backups.begin(), result.backups.end(), [](const auto& left, const auto& right) {
        // Minus infinity puts undated backups last: dates 200, none, 100 come out as 200, 100,
        // none. The dates passed plausibleDate(), so no NaN can upset the ordering.
        const double leftDate = left.lastBackupDate.value_or(-HUGE_VAL);
        const double rightDate = right.lastBackupDate.value_or(-HUGE_VAL);
        if (leftDate != rightDate) return leftDate > rightDate;
        return left.id < right.id;  // UTF-8 byte order is Unicode scalar order
    });
    std::stable_sort(result.damaged.begin(), result.damaged.end(), [](const auto& left, const auto& right) {
        return left.id < right.id;
    });
    return result;
}

std::vector<BackupSummary> BackupLocator::backups() const { return scan().backups; }

BackupSummary BackupLocator::summary(const fs::path& given) {
    // "…/UDID/" names the same folder as "…/UDID", whose last component is the backup's id.
    fs::path folder = given.lexically_normal();
    // Normalising keeps a trailing slash, which leaves the last component empty; the parent of
    // "/b/X/" is "/b/X". The root "/" has no relative path and stays as it is.
    if (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
    // Only absence is tolerated: a list that exists but cannot be loaded throws, even if the other
    // one would be enough.
    const std::optional<platform::PropertyList> info = loadPropertyList(folder / "Info.plist");
    const std::optional<platform::PropertyList> manifest = loadPropertyList(folder / "Manifest.plist");
    if (!info && !manifest) throw BackupLocatorError::notABackup(folder.string());

    // These pointers look into the two optionals above, which must outlive them.
    const platform::PropertyList* infoList = info ? &*info : nullptr;
    const platform::PropertyList* manifestList = manifest ? &*manifest : nullptr;
    const platform::PropertyList* lockdown = manifestList ? manifestList->find("Lockdown") : nullptr;
    // A Lockdown entry that is no dictionary is treated as absent.
    if (lockdown && !lockdown->dictionary()) lockdown = nullptr;

    BackupSummary result;
    result.id = folder.filename().string();
    result.url = *FileURL::fromPath(folder.string());
    result.deviceName =
        firstText({{infoList, "Device Name"}, {infoList, "Display Name"}, {lockdown, "DeviceName"}});
    result.productType = firstText({{infoList, "Product Type"}, {lockdown, "ProductType"}});
    result.productVersion = firstText({{infoList, "Product Version"}, {lockdown, "ProductVersion"}});
    result.buildVersion = firstText({{infoList, "Build Version"}, {lockdown, "BuildVersion"}});
    result.lastBackupDate = dateValue(infoList, "Last Backup Date");
    if (!result.lastBackupDate) result.lastBackupDate = dateValue(manifestList, "Date");
    result.isEncrypted = encryptedFlag(manifestList);
    // A number made of spaces or tabs alone is left unset; any other is stored untrimmed.
    if (const auto* phone = textValue(infoList, "Phone Number");
        phone && !platform::Unicode::trimSpaceOrTab(*phone->string()).empty()) {
        result.phoneNumber = *phone->string();
    }
    return result;
}

std::optional<platform::PropertyList> BackupLocator::loadPropertyList(const fs::path& file) {
    // 1. Links and folders are refused before anything is opened.
    struct stat status {};
    // A failed lstat is passed over, leaving the read below to tell missing from refused.
    // damageReason() compares the reason texts thrown in this method word for word, so both places
    // must change together.
    if (::lstat(file.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        throw BackupLocatorError::unreadable(file.string(), "not a regular file");

    // 2. A bounded read of a regular file; the size comes from fstat before any byte is read.
    std::vector<std::uint8_t> bytes;
    try {
        bytes = platform::readFile(file, maxBackupPropertyListBytes, platform::FinalLink::refuse);
    } catch (const platform::FileError& error) {
        // These two kinds are tested before the errno sorting, which would not give them their own
        // reason texts.
        if (error.kind() == platform::FileError::Kind::tooLarge)
            throw BackupLocatorError::unreadable(file.string(), "file too large");
        if (error.kind() == platform::FileError::Kind::notRegularFile)
            throw BackupLocatorError::unreadable(file.string(), "not a regular file");
        switch (classifyFileError(error)) {
            case FileErrorKind::notFound: return std::nullopt;
            case FileErrorKind::permissionDenied: throw BackupLocatorError::permissionDenied(file.string());
            case FileErrorKind::other:
                throw BackupLocatorError::unreadable(
                    file.string(), error.code() ? describeCode(error.code()) : error.what());
        }
    }

    // 3. Any plist format, but the root must be a dictionary.
    std::optional<platform::PropertyList> list = platform::PropertyList::parse(bytes);
    // Callers use find() on the result without checking its type, relying on this test.
    if (!list || !list->dictionary())
        throw BackupLocatorError::unreadable(file.string(), "not a property list");
    return list;
}

std::string BackupLocator::damageReason(const std::exception& error) {
    const auto* locator = dynamic_cast<const BackupLocatorError*>(&error);
    if (!locator) return error.what();
    // The file name alone is enough for the texts below, such as "Info.plist is damaged".
    const std::string name = fs::path(locator->path()).filename().string();
    switch (locator->kind()) {
        case BackupLocatorError::Case::unreadable:
            if (locator->reason() == "not a regular file") return name + " is not a regular file";
            if (locator->reason() == "not a property list") return name + " is damaged";
            return name + " could not be read";
        case BackupLocatorError::Case::notABackup:
            // scan() gets here only for a folder with a marker file, for instance one that holds
            // Manifest.db but neither list.
            return "Info.plist and Manifest.plist are missing; the backup may be incomplete";
        case BackupLocatorError::Case::permissionDenied:
            return platform::filled(LibraryText::accountCannotRead, {refusedPath(locator->path()).string()});
    }
    return locator->description();
}

bool BackupLocator::hasBackupFiles(const fs::path& folder) {
    return std::any_of(backupMarkerFiles.begin(), backupMarkerFiles.end(), [&](std::string_view name) {
        return itemExistsNoFollow(name, folder);
    });
}

bool itemExistsNoFollow(std::string_view name, const fs::path& folder) {
    struct stat status {};
    // Any lstat failure, a refusal included, reads as not existing.
    return ::lstat((folder / name).c_str(), &status) == 0;
}

FileErrorKind classifyFileError(const std::exception& error) {
    // If the nested error carries no errno, the outer error's own code decides.
    if (const auto code = underlyingCode(error)) return classifyCode(code);
    return classifyCode(SafeFile::posixCode(error));
}

std::optional<Date> plausibleDate(std::optional<Date> date) {
    // NaN would pass the range check below, as both of its comparisons are false.
    if (!date || !std::isfinite(*date)) return std::nullopt;
    // The seconds count from 2001-01-01 UTC: 978307200 are the 11323 days back to 1970-01-01, and
    // 3187296000 are the 36890 days on to 2102-01-02.
    if (*date < -978307200.0 || *date > 3187296000.0) return std::nullopt;
    return date;
}
}  // namespace pelliton
