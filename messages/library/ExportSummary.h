#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

namespace pelliton {
/// A finished export, as the library reports it.
struct ExportSummary {
    std::filesystem::path folderURL{};
    std::filesystem::path pdfURL{};
    std::filesystem::path workbookURL{};
    std::int64_t pageCount = 0;
    std::int64_t messageCount = 0;
    std::int64_t attachmentCount = 0;
    std::int64_t missingAttachmentCount = 0;
    /// "<first page's stamp> to <last page's stamp>"; absent without page stamps.
    std::optional<std::string> batesRange{};
    /// Characters the PDF could not draw (its verification page says how many).
    std::int64_t undrawableCharacterCount = 0;
};
}  // namespace pelliton
