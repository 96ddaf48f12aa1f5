#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "messages/bundle/ExportedAttachment.h"
#include "messages/bundle/PDFRenderOutput.h"

namespace pelliton {
/// A finished exhibit bundle.
struct BundleResult {
    /// One line of the checksum file.
    struct FileHash {
        std::string relativePath{};  // inside the export folder, "/"-separated, NFC
        std::string sha256{};        // 64 lower-case hex digits
        friend bool operator==(const FileHash&, const FileHash&) = default;
    };

    std::filesystem::path folderURL{};
    std::filesystem::path pdfURL{};
    std::filesystem::path xlsxURL{};
    std::filesystem::path checksumsURL{};
    std::vector<ExportedAttachment> attachments{};
    std::vector<FileHash> fileHashes{};  // in the order they are written
    PDFRenderOutput pdfOutput{};
};
}  // namespace pelliton
