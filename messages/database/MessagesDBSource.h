#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "messages/database/MessagesDatabase.h"
#include "messages/records/Attachment.h"
#include "messages/records/FileURL.h"

namespace pelliton {
/// The message source over one Messages database. So far it holds how stored attachment paths
/// become files: on this computer only plain, singly linked files inside the owner's two
/// attachment folders are used.
class MessagesDBSource {
public:
    /// Where an attachment's file is.
    class AttachmentLocation {
    public:
        enum class Case { file, available, missing };
        /// On disk at this URL, to be read directly.
        [[nodiscard]] static AttachmentLocation file(FileURL url) { return {Case::file, std::move(url)}; }
        /// In the source without a direct URL (a backup file, extracted on demand).
        [[nodiscard]] static AttachmentLocation available() { return {Case::available, std::nullopt}; }
        /// Not found, or not to be used.
        [[nodiscard]] static AttachmentLocation missing() { return {Case::missing, std::nullopt}; }

        [[nodiscard]] Case kind() const noexcept { return m_kind; }
        /// The URL of a `file` location.
        [[nodiscard]] const std::optional<FileURL>& url() const noexcept { return m_url; }
        friend bool operator==(const AttachmentLocation&, const AttachmentLocation&) = default;

    private:
        AttachmentLocation(Case kind, std::optional<FileURL> url) : m_kind(kind), m_url(std::move(url)) {}
        Case m_kind;
        std::optional<FileURL> m_url;
    };

    /// Stored path → location; callable from any thread.
    using AttachmentLocator = std::function<AttachmentLocation(std::string_view storedPath)>;
    /// Stored path → the file to use, if any; callable from any thread.
    using PathResolver = std::function<std::optional<FileURL>(std::string_view storedPath)>;

    /// `file` with the resolver's URL, else `missing`; never `available`.
    [[nodiscard]] static AttachmentLocation resolvedLocation(std::string_view storedPath,
                                                             const PathResolver& resolver);
    /// base + "Library/Messages/" + name, as a folder.
    [[nodiscard]] static FileURL messagesFolderURL(std::string_view name, const FileURL& base);
    /// `expandTilde` over the home folder and its "Attachments" and "StickerCache" folders.
    [[nodiscard]] static PathResolver homeAttachmentResolver(const FileURL& home);
    /// The stored path with "~" and "~/" expanded to the home path, when it names a regular,
    /// singly linked file (no final link) below one of the allowed folders; else no URL.
    [[nodiscard]] static std::optional<FileURL> expandTilde(std::string_view storedPath,
                                                            std::string_view homePath,
                                                            const std::vector<FileURL>& allowedFolders);
    /// The exhibit attachment of a database row, its file found by `locator`.
    [[nodiscard]] static Attachment makeAttachment(const MessagesDatabase::AttachmentRecord& record,
                                                   const AttachmentLocator& locator);
};
}  // namespace pelliton

template <>
struct std::hash<pelliton::MessagesDBSource::AttachmentLocation> {
    std::size_t operator()(const pelliton::MessagesDBSource::AttachmentLocation& location) const noexcept {
        std::size_t seed = static_cast<std::size_t>(location.kind());
        if (location.url()) seed = seed * 31 + std::hash<pelliton::FileURL>{}(*location.url());
        return seed;
    }
};
