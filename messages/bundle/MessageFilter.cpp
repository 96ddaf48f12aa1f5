/*
 * Decides which messages pass a filter of dates, senders and search text. forDays turns two days
 * into a half-open window of instants, and matches tests that window first, then the sender, then
 * the text, stopping at the first test that fails. Searching uses the same folding and search as
 * redaction matching, so both agree on what counts as the same letters.
 */
#include "messages/bundle/MessageFilter.h"

#include <algorithm>
#include <cmath>

#include "messages/bundle/RedactionMatcher.h"
#include "messages/sources/HandleIdentity.h"
#include "platform/Unicode.h"

namespace pelliton {
namespace {
// Steps by calendar day rather than by 24 hours, since a day on which the clocks change is shorter
// or longer. For 31 January and addedDays 1 this asks for day 32, so startOfDay has to accept a
// day past the month's end. A missing or non-finite date gives no bound.
std::optional<Date> dayStart(std::optional<Date> date, const workbook::TimeZone& zone, int addedDays) {
    if (!date || !std::isfinite(*date)) return std::nullopt;
    const workbook::CalendarFields day = zone.fields(*date);
    return zone.startOfDay(day.year, day.month, day.day + addedDays);
}

/// Case-, accent- and width-insensitive containment, on the folding redaction matching uses.
bool containsFolded(const std::vector<char32_t>& query, std::string_view text) {
    if (text.empty()) return false;
    return !kmpSearch(query, foldForMatching(text).scalars).empty();
}
}  // namespace

// The end is the start of the day after lastDay, so the same date given twice selects that one
// whole day.
MessageFilter MessageFilter::forDays(std::optional<Date> firstDay, std::optional<Date> lastDay,
                                     const workbook::TimeZone& zone, std::optional<std::string> searchText,
                                     std::optional<std::vector<std::string>> senderHandles,
                                     bool includeFromMe) {
    return MessageFilter{.start = dayStart(firstDay, zone, 0),
                         .endExclusive = dayStart(lastDay, zone, 1),
                         .searchText = std::move(searchText),
                         .senderHandles = std::move(senderHandles),
                         .includeFromMe = includeFromMe};
}

bool MessageFilter::inDateWindow(const Message& message) const {
    if (start && message.date < *start) return false;
    if (endExclusive && !(message.date < *endExclusive)) return false;
    return true;
}

bool MessageFilter::matches(const Message& message) const {
    if (!inDateWindow(message)) return false;
    // An empty list differs from none: it rejects every incoming message. includeFromMe counts
    // only when a list is present.
    if (senderHandles) {
        if (message.isFromMe) {
            if (!includeFromMe) return false;
        } else {
            const std::string sender = HandleIdentity::canonical(message.sender.handle);
            const bool known =
                std::any_of(senderHandles->begin(), senderHandles->end(), [&](const std::string& handle) {
                    const std::string wanted = HandleIdentity::canonical(handle);
                    return wanted == sender || HandleIdentity::sameHandle(wanted, sender, std::nullopt);
                });
            if (!known) return false;
        }
    }
    if (searchText) {
        const std::string_view query = platform::Unicode::trimWhiteSpace(*searchText);
        // A blank query restricts nothing, but one that folds to nothing, such as a lone combining
        // accent, gives an empty key and matches no message.
        if (query.empty()) return true;
        const std::vector<char32_t> folded = foldForMatching(query).scalars;
        if (containsFolded(folded, message.text)) return true;
        // Each filename is searched by itself, so a hit cannot run from one field into the next.
        return std::any_of(
            message.attachments.begin(), message.attachments.end(), [&](const Attachment& attachment) {
                return containsFolded(folded, attachment.filename);
            });
    }
    return true;
}

std::vector<Message> MessageFilter::apply(const std::vector<Message>& messages) const {
    // With neither senders nor search text, matches would come down to the date window, so it is
    // asked directly.
    const bool datesOnly = !senderHandles && !searchText;
    std::vector<Message> result;
    for (const Message& message : messages) {
        if (datesOnly ? inDateWindow(message) : matches(message)) result.push_back(message);
    }
    return result;
}
}  // namespace pelliton
