#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace pelliton {
/// A finished export, as the library reports it.
struct ExportSummary {
    std::filesystem::path folderURL{};
    std::filesystem::path pdfURL{};
    std::filesystem::path workbookURL{};
    std::int64_t pageCount = 0;
    std::int64_t messageCount = 0;
    /// Attachments copied into the bundle, drawn in the PDF or not: its "exported".
    std::int64_t attachmentCount = 0;
    /// Attachments with no copy in the bundle because the source does not have them: the PDF's "not
    /// available in source".
    std::int64_t missingAttachmentCount = 0;
    /// Attachments with no copy in the bundle whose file the source has, or may have, but could not
    /// be read: the PDF's "could not be read from source".
    std::int64_t unreadableAttachmentCount = 0;
    /// "<first page's stamp> to <last page's stamp>"; absent without page stamps.
    std::optional<std::string> batesRange{};
    /// Characters the PDF could not draw (its verification page says how many).
    std::int64_t undrawableCharacterCount = 0;
    /// The titles of the sources that may hold messages of the conversation but could not be read
    /// (a locked backup, an unreadable source, one of the conversation's sources gone since it was
    /// listed); the exhibit's source notes name them too.
    std::vector<std::string> unreadSources{};
    /// How many of the picked message IDs matched no message read.
    std::int64_t unmatchedPicks = 0;
};
}  // namespace pelliton
