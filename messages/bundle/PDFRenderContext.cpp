#include "messages/bundle/PDFRenderContext.h"

namespace pelliton {
RenderAttachments PDFRenderContext::renderAttachments() const {
    RenderAttachments result;
    result.hashes = attachmentHashes;
    std::map<std::string, FileURL> files;
    for (const auto& [id, path] : attachmentFiles) {
        // An export folder path never holds a NUL byte, so every copy has a URL.
        if (const auto url = FileURL::fromPath(path.string())) files.insert_or_assign(id, *url);
    }
    result.files = std::move(files);
    result.displayNames = attachmentNames;
    for (const ExportedAttachment& record : attachments) {
        if (record.relativePath && record.byteCount) {
            result.sizes.insert_or_assign(record.attachmentID, *record.byteCount);
        }
        if (!record.relativePath && record.isUnreadable) result.unreadable.insert(record.attachmentID);
    }
    return result;
}
}  // namespace pelliton
