/*
 * Picks the name an attachment is shown under and counts the records that have no copy in the
 * bundle. Both counts first gather the IDs that have a copied record, then go through the records
 * again.
 */
#include "messages/bundle/ExportedAttachment.h"

#include <algorithm>
#include <set>

namespace pelliton {
std::string ExportedAttachment::displayNameFor(const std::string& attachmentID,
                                               const std::string& originalName,
                                               const std::map<std::string, std::string>& exportNames,
                                               const RedactionTerms& terms) {
    // An export name is returned as it stands; terms are applied to the original name only.
    if (const auto found = exportNames.find(attachmentID); found != exportNames.end()) return found->second;
    return terms.isEmpty() ? originalName : terms.scrub(originalName);
}

namespace {
std::set<std::string> copiedIDs(const std::vector<ExportedAttachment>& records) {
    std::set<std::string> copied;
    for (const ExportedAttachment& record : records) {
        if (record.relativePath) copied.insert(record.attachmentID);
    }
    return copied;
}
}  // namespace

std::int64_t uncopiedCount(const std::vector<ExportedAttachment>& records) {
    // Collected up front because the copied record of an ID may follow an uncopied one. Two
    // records of one ID give 0 when either has a path, and 2 when neither has.
    const std::set<std::string> copied = copiedIDs(records);
    return std::count_if(records.begin(), records.end(), [&copied](const ExportedAttachment& record) {
        return !copied.contains(record.attachmentID);
    });
}

std::int64_t unreadableCount(const std::vector<ExportedAttachment>& records) {
    const std::set<std::string> copied = copiedIDs(records);
    return std::count_if(records.begin(), records.end(), [&copied](const ExportedAttachment& record) {
        return record.isUnreadable && !copied.contains(record.attachmentID);
    });
}
}  // namespace pelliton
