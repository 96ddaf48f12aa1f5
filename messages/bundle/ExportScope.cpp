/*
 * Turns the fields of an ExportScope into the sentences an export prints about its own coverage.
 * requestedRange picks the range wording, and any entry in sourceNotes makes the scope description
 * claim only what could be read and point to the notes. An excerpt is described first, ahead of
 * the full-conversation wordings. The methods only read the scope, so they can be called in any
 * order.
 */
#include "messages/bundle/ExportScope.h"

#include <algorithm>
#include <limits>
#include <unordered_set>

#include "messages/bundle/ExportSources.h"
#include "platform/Unicode.h"

namespace pelliton {
std::string countPhrase(std::int64_t count, std::string_view word) {
    return std::to_string(count) + " " + std::string(word) + (count == 1 ? "" : "s");
}

// Members are set in declaration order, so pickedIDs is filled before pickedTotal reads its size;
// this-> is needed because the parameter of that name has been moved from. With 3 IDs, a
// pickedTotal of 2 or none gives 3, and 5 gives 5.
ExportScope::ExcerptInfo::ExcerptInfo(std::set<std::string> pickedIDs, std::int64_t context,
                                      std::int64_t shown, std::int64_t totalInRange,
                                      std::optional<std::int64_t> pickedTotal)
    : pickedIDs(std::move(pickedIDs)),
      context(std::max<std::int64_t>(context, 0)),
      shown(shown),
      totalInRange(totalInRange),
      pickedTotal(std::max(static_cast<std::int64_t>(this->pickedIDs.size()),
                           pickedTotal.value_or(static_cast<std::int64_t>(this->pickedIDs.size())))) {}

std::int64_t ExportScope::ExcerptInfo::omitted() const {
    // Saturating, so counts from outside cannot overflow the difference.
    const __int128 difference = static_cast<__int128>(totalInRange) - shown;
    // 10 in range and 4 shown give 6; 4 in range and 10 shown give 0.
    return static_cast<std::int64_t>(
        std::clamp<__int128>(difference, 0, std::numeric_limits<std::int64_t>::max()));
}

std::string ExportScope::rangePhrase() const {
    return requestedRange ? "in the selected date range" : "in the conversation";
}

std::string ExportScope::scopeDescription(std::int64_t messageCount) const {
    if (excerpt) {
        // The conversation's count is of the messages read: a source not read may hold more.
        const std::string read = sourceNotes.empty() ? "" : " that could be read";
        // 12 shown of 340 with a context of 2, no range and no notes starts "Excerpt: 12 of 340
        // messages in the conversation, with 2 messages of context". messageCount plays no part
        // here.
        return "Excerpt: " + std::to_string(excerpt->shown) + " of " + std::to_string(excerpt->totalInRange) +
               " messages " + rangePhrase() + read + ", with " + countPhrase(excerpt->context, "message") +
               " of context; omitted messages are marked" + (sourceNotes.empty() ? "" : "; see Source notes");
    }
    const std::string count = countPhrase(messageCount, "message");
    if (!sourceNotes.empty()) {
        const std::string lead = requestedRange ? "All messages in the selected date range that could be read"
                                                : "All messages that could be read from the sources";
        return lead + " (" + count + "); see Source notes";
    }
    const std::string lead = requestedRange ? "All messages in the selected date range"
                                            : "Complete conversation as stored in the sources";
    return lead + " (" + count + ")";
}

bool ExportScope::callsUnavailable() const {
    static const std::string phrase = platform::Unicode::caseFolded("call history could not be read");
    // The first phrase matches in any case because both sides are folded; the second must match
    // exactly. A note reworded to hold neither would make callsCountText print a bare number.
    return std::any_of(sourceNotes.begin(), sourceNotes.end(), [](const std::string& note) {
        return platform::Unicode::caseFolded(note).find(phrase) != std::string::npos ||
               note.find("Calls not available") != std::string::npos;
    });
}

std::string ExportScope::callsCountText(std::int64_t callCount) const {
    if (!callsUnavailable()) return std::to_string(callCount);
    // Zero calls read does not prove there were none, so no number is given.
    if (callCount == 0) return "Not available (the call history could not be read)";
    return std::to_string(callCount) +
           " (the call history of some sources could not be read; see Source notes)";
}

std::string ExportScope::groupHistoryNote() const {
    std::string note = std::string(groupHistoryTitle) + " (" + countPhrase(historyEventCount, "group event") +
                       " dated before the first exported message";
    // The bracket stays open until the return, so this clause lands inside it.
    if (historyEventsNotShown >= 1)
        note += "; " + countPhrase(historyEventsNotShown, "earlier group event") + " not shown";
    return note + ")";
}

std::vector<std::string> ExportScope::sourceNoteLines() const { return normalizedSourceNotes(sourceNotes); }
}  // namespace pelliton
