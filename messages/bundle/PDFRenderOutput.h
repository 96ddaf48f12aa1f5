#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>

namespace pelliton {
/// What the PDF step hands back: where each message and group event landed.
struct PDFRenderOutput {
    std::map<std::string, std::int64_t> messagePages{};  // item ID to its page, from 1
    std::map<std::string, std::string> messageBates{};   // item ID to its page's stamp
    std::int64_t pageCount = 0;
    std::set<std::string> missingAttachmentIDs{};  // attachments the PDF could not show
    friend bool operator==(const PDFRenderOutput&, const PDFRenderOutput&) = default;
};
}  // namespace pelliton
