/*
 * Builds short attachment and source phrases and puts calls in date order, each function working
 * from its arguments alone with no shared state.
 */
#include "messages/bundle/detail/ExhibitTexts.h"

#include <algorithm>

namespace pelliton::detail {
std::string attachmentCountText(std::int64_t total, std::int64_t unavailable, std::int64_t redacted) {
    std::string text = std::to_string(total) + (total == 1 ? " attachment" : " attachments");
    if (total < 1) return text;
    // Clamped at zero because the counts may not add up: 2 in total with 2 unavailable and 1
    // redacted gives "0 exported", not -1.
    const std::int64_t exported = std::max<std::int64_t>(0, total - unavailable - redacted);
    text += ": " + std::to_string(exported) + " exported";
    if (unavailable >= 1) text += ", " + std::to_string(unavailable) + " not available in source";
    if (redacted >= 1) text += ", " + std::to_string(redacted) + " redacted (not exported)";
    return text;
}

std::string sourceNamesText(const std::vector<SourceKind>& kinds) {
    std::vector<SourceKind> seen;
    std::string text;
    for (const SourceKind kind : kinds) {
        // The linear search keeps the order of first appearance: backup, computer, backup reads
        // "the iPhone backup and Messages on this computer".
        if (std::find(seen.begin(), seen.end(), kind) != seen.end()) continue;
        seen.push_back(kind);
        if (!text.empty()) text += " and ";
        switch (kind) {
            case SourceKind::macMessages: text += "Messages on this computer"; break;
            case SourceKind::iPhoneBackup: text += "the iPhone backup"; break;
        }
    }
    return text.empty() ? "another source" : text;
}

std::vector<Call> sortCallsByDate(std::vector<Call> calls) {
    std::stable_sort(calls.begin(), calls.end(), [](const Call& left, const Call& right) {
        return left.date < right.date;
    });
    return calls;
}
}  // namespace pelliton::detail
