#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "messages/bundle/ExportedAttachment.h"
#include "messages/render/RenderAttachments.h"

namespace pelliton {
/// What the PDF step receives: where to write the PDF and what the attachment copy step made.
struct PDFRenderContext {
    std::filesystem::path folderURL{};  // the export folder
    std::filesystem::path pdfURL{};     // the PDF to create, inside the export folder
    std::vector<ExportedAttachment> attachments{};
    std::map<std::string, std::string> attachmentHashes{};           // copied attachments only
    std::map<std::string, std::filesystem::path> attachmentFiles{};  // copied attachments only
    std::map<std::string, std::string> attachmentNames{};            // every record

    /// The renderer's view of the copies; sizes only of records with a path and a byte count,
    /// a later record of one attachment replacing an earlier one.
    [[nodiscard]] RenderAttachments renderAttachments() const;
};
}  // namespace pelliton
