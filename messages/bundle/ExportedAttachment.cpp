#include "messages/bundle/ExportedAttachment.h"

namespace pelliton {
std::string ExportedAttachment::displayNameFor(const std::string& attachmentID,
                                               const std::string& originalName,
                                               const std::map<std::string, std::string>& exportNames,
                                               const RedactionTerms& terms) {
    if (const auto found = exportNames.find(attachmentID); found != exportNames.end()) return found->second;
    return terms.isEmpty() ? originalName : terms.scrub(originalName);
}
}  // namespace pelliton
