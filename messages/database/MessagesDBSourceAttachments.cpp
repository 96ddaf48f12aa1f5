#include "messages/database/MessagesDBSource.h"

#include <sys/stat.h>

#include "messages/database/SafeFile.h"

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
    bool inside = false;
    for (const FileURL& folder : allowedFolders) {
        if (SafeFile::isInsideFolder(url->path(), folder.path())) {
            inside = true;
            break;
        }
    }
    if (!inside) return std::nullopt;
    // A second hard link could make a file outside the folders look like one inside.
    struct stat status {};
    if (::lstat(url->path().c_str(), &status) != 0 || status.st_nlink > 1) return std::nullopt;
    return url;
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
    });
}
}  // namespace pelliton
