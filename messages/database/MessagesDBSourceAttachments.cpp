#include "messages/database/MessagesDBSource.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include <sys/stat.h>

#include "messages/database/SafeFile.h"
#include "platform/Unicode.h"

namespace pelliton {
namespace {
/// The last component of a path, trailing slashes ignored; "/" for the root.
std::string lastPathComponent(std::string_view path) {
    const auto end = path.find_last_not_of('/');
    if (end == std::string_view::npos) return path.empty() ? "" : "/";
    path = path.substr(0, end + 1);
    const auto slash = path.rfind('/');
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}
/// Whether `path` is a plain file inside one of the folders and has no second hard link, which
/// could make a file outside the folders look like one inside.
bool isAcceptedFile(const std::string& path, const std::vector<FileURL>& folders) {
    const bool inside = std::any_of(folders.begin(), folders.end(), [&](const FileURL& folder) {
        return SafeFile::isInsideFolder(path, folder.path());
    });
    struct stat status {};
    return inside && ::lstat(path.c_str(), &status) == 0 && status.st_nlink == 1;
}

/// The entry of `folder` whose name is canonically equivalent to `name`, the first in byte order
/// when several are; none when no entry matches. An ASCII name has no other form: the folder is
/// listed only for the others.
std::optional<std::string> equivalentEntry(const std::string& folder, std::string_view name) {
    if (platform::Unicode::isASCII(name)) return std::nullopt;
    const std::string key = platform::Unicode::nfc(name);
    std::optional<std::string> found;
    std::error_code error;
    for (std::filesystem::directory_iterator entries(folder, error), end; !error && entries != end;
         entries.increment(error)) {
        std::string entry = entries->path().filename().string();
        if ((!found || entry < *found) && platform::Unicode::nfc(entry) == key) found = std::move(entry);
    }
    return found;
}

/// `path` below `folder` with each missing name replaced by the entry that spells it in the other
/// Unicode form; none when the path is not below the folder, names "." or "..", or has no such
/// name. The exact name wins wherever it exists.
std::optional<std::string> respelledInside(std::string_view path, std::string_view folder) {
    std::string current(folder);
    if (!current.ends_with('/')) current += '/';
    if (!path.starts_with(current)) return std::nullopt;
    bool respelled = false;
    std::string_view rest = path.substr(current.size());
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view name = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (name.empty()) continue;
        if (name == "." || name == "..") return std::nullopt;
        std::string candidate = current + std::string(name);
        struct stat status {};
        if (::lstat(candidate.c_str(), &status) != 0) {
            const auto entry = equivalentEntry(current, name);
            if (!entry) return std::nullopt;
            candidate = current + *entry;
            respelled = true;
        }
        current = std::move(candidate);
        if (!rest.empty()) current += '/';
    }
    if (!respelled) return std::nullopt;
    return current;
}
}  // namespace

MessagesDBSource::AttachmentLocation MessagesDBSource::resolvedLocation(std::string_view storedPath,
                                                                        const PathResolver& resolver) {
    if (auto url = resolver(storedPath)) return AttachmentLocation::file(std::move(*url));
    return AttachmentLocation::missing();
}

FileURL MessagesDBSource::messagesFolderURL(std::string_view name, const FileURL& base) {
    std::string path = base.path();
    if (!path.ends_with('/')) path += '/';
    path += "Library/Messages/";
    path += name;
    path += '/';
    // The base is a valid URL and the names are ours, so no NUL byte can enter.
    return *FileURL::fromPath(path);
}

MessagesDBSource::PathResolver MessagesDBSource::homeAttachmentResolver(const FileURL& home) {
    std::vector<FileURL> folders{messagesFolderURL("Attachments", home),
                                 messagesFolderURL("StickerCache", home)};
    return [homePath = home.path(), folders = std::move(folders)](std::string_view storedPath) {
        return expandTilde(storedPath, homePath, folders);
    };
}

std::optional<FileURL> MessagesDBSource::expandTilde(std::string_view storedPath, std::string_view homePath,
                                                     const std::vector<FileURL>& allowedFolders) {
    if (storedPath.find('\0') != std::string_view::npos) return std::nullopt;
    std::string path;
    if (storedPath == "~") {
        path = homePath;
    } else if (storedPath.starts_with("~/")) {
        path = homePath;
        if (!path.ends_with('/')) path += '/';
        path += storedPath.substr(2);
    } else {
        path = storedPath;  // "~alice/x" is a relative path, never another user's home
    }
    auto url = FileURL::fromPath(path);
    if (!url) return std::nullopt;
    if (isAcceptedFile(url->path(), allowedFolders)) return url;
    // A home folder copied from a disk that stores names decomposed (or composed) keeps the
    // database's paths in the other form: the names below an allowed folder are looked up again.
    for (const FileURL& folder : allowedFolders) {
        if (auto respelled = respelledInside(url->path(), folder.path())) {
            if (isAcceptedFile(*respelled, allowedFolders)) return FileURL::fromPath(*respelled);
            return std::nullopt;
        }
    }
    return std::nullopt;
}

Attachment MessagesDBSource::makeAttachment(const MessagesDatabase::AttachmentRecord& record,
                                            const AttachmentLocator& locator) {
    std::string filename;
    if (record.transferName && !record.transferName->empty()) {
        filename = *record.transferName;
    } else if (record.storedPath) {
        filename = lastPathComponent(*record.storedPath);
    } else {
        filename = "attachment-" + std::to_string(record.rowID);
    }
    const AttachmentLocation location =
        record.storedPath ? locator(*record.storedPath) : AttachmentLocation::missing();
    return Attachment(Attachment::Fields{
        .id = record.guid ? *record.guid : "attachment:" + std::to_string(record.rowID),
        .filename = std::move(filename),
        .mimeType = record.mimeType,
        .byteCount = record.totalBytes,
        .localURL = location.url(),
        .isAvailable = location.kind() != AttachmentLocation::Case::missing,
        .storedPath = record.storedPath,
        .sourceEntryID = std::nullopt,
        .isRecordLost = record.isLost,
    });
}
}  // namespace pelliton
