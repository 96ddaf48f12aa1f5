#include "messages/merge/LibraryReading.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "messages/library/LibraryText.h"
#include "messages/merge/ConversationIndex.h"
#include "messages/merge/LibraryMerge.h"
#include "messages/merge/MergeSupport.h"
#include "platform/Cancellation.h"
#include "platform/Filled.h"

namespace pelliton::LibraryReading {
namespace {
using MergeSupport::textKey;

/// Whether two views are of one source: each member chat may come with a view object of its own.
bool sameSource(const ConversationSource* a, const ConversationSource* b) {
    return a == b || a->entryID() == b->entryID();
}

// A count per source, in the order the sources first reported one.
class Tally {
public:
    void add(ConversationSource* source, std::int64_t count) {
        if (count <= 0) return;
        const auto found = std::find_if(m_entries.begin(), m_entries.end(), [&](const auto& entry) {
            return sameSource(entry.first, source);
        });
        if (found == m_entries.end()) {
            m_entries.emplace_back(source, count);
        } else {
            found->second += count;
        }
    }
    [[nodiscard]] const std::vector<std::pair<ConversationSource*, std::int64_t>>& entries() const {
        return m_entries;
    }

private:
    std::vector<std::pair<ConversationSource*, std::int64_t>> m_entries;
};

std::string prefix(ConversationSource* source) { return source->info().label + ": "; }

bool listed(const std::vector<ConversationSource*>& sources, const ConversationSource* source) {
    return std::any_of(
        sources.begin(), sources.end(), [&](const auto* each) { return sameSource(each, source); });
}

std::vector<ConversationSource*> distinctSources(const std::vector<MemberChat>& members) {
    std::vector<ConversationSource*> sources;
    for (const auto& member : members) {
        if (!listed(sources, member.source)) sources.push_back(member.source);
    }
    return sources;
}

bool unnamed(const Participant& participant) { return !participant.isMe && !participant.displayName; }

// 5.1 The handles shown without a name, each person once, as first written.
std::vector<std::string> unnamedHandles(const MergedMessages& merged,
                                        const std::vector<ConversationEvent>& events) {
    std::vector<std::string> handles;
    std::unordered_set<std::string> seen;
    // One sender writes the same handle on thousands of messages: a text already met needs no
    // second canonical form, whichever way it went.
    std::unordered_set<std::string_view> met;
    const auto take = [&](const Participant& participant) {
        if (!unnamed(participant) || !met.insert(participant.handle).second) return;
        if (seen.insert(HandleIdentity::canonical(participant.handle)).second)
            handles.push_back(participant.handle);
    };
    for (const auto& message : merged.messages) {
        if (!message.isFromMe) take(message.sender);
    }
    for (const auto& event : events) {
        if (event.actor) take(*event.actor);
        if (event.target) take(*event.target);
    }
    return handles;
}

// The copies that the other member chats hold of the messages read, whatever their dates, added
// to their chats' lists: a range is cut by the merged message's date, which another copy may
// give, so a copy outside the range still counts. Found by GUID only.
void addOtherCopies(const std::vector<MemberChat>& members, std::vector<std::vector<Message>>& lists) {
    if (members.size() < 2) return;
    std::vector<std::unordered_set<std::string>> held(lists.size());
    std::unordered_set<std::string> read;
    for (std::size_t chat = 0; chat < lists.size(); ++chat) {
        for (const Message& message : lists[chat]) {
            if (!message.guid || message.guid->empty()) continue;
            held[chat].insert(*message.guid);
            read.insert(*message.guid);
        }
    }
    for (std::size_t chat = 0; chat < members.size(); ++chat) {
        std::unordered_set<std::string> wanted;
        for (const std::string& guid : read) {
            if (!held[chat].contains(guid)) wanted.insert(guid);
        }
        if (wanted.empty()) continue;
        platform::checkCancellation();
        auto copies = members[chat].source->readCopies(members[chat].chatID, wanted);
        lists[chat].insert(lists[chat].end(),
                           std::make_move_iterator(copies.begin()),
                           std::make_move_iterator(copies.end()));
    }
}

// The most that two copies of one message may differ in time, as in the merge's content match.
constexpr double copyWindow = 2.0;

/// A row that looks damaged, taken out of its list because another list holds a sound copy of it.
struct FoldedDamagedCopy {
    std::string id;
    SourceKind source = SourceKind::macMessages;
    std::string soundCopyID;
};

// A row that looks damaged (its GUID not valid text, its handle perhaps lost) is the message of a
// sound copy that another list holds at the same time (2.0 seconds at most, as copies may differ)
// with the same text, where its own list holds no sound copy of that message: it is taken out and
// counted as that copy's duplicate. Rows of one list are distinct messages, so a copy is never
// taken from the damaged row's own list; an empty text tells nothing.
std::vector<FoldedDamagedCopy> foldDamagedCopies(std::vector<std::vector<Message>>& lists,
                                                 const std::unordered_set<std::string>& damagedIDs) {
    std::vector<FoldedDamagedCopy> folded;
    if (damagedIDs.empty() || lists.size() < 2) return folded;
    std::unordered_map<std::string, std::vector<std::pair<std::size_t, std::size_t>>> byText;
    std::vector<std::unordered_set<std::string>> guidsHeld(lists.size());
    for (std::size_t list = 0; list < lists.size(); ++list) {
        for (std::size_t index = 0; index < lists[list].size(); ++index) {
            const Message& message = lists[list][index];
            if (damagedIDs.contains(message.id)) continue;
            if (message.guid) guidsHeld[list].insert(textKey(*message.guid));
            if (!message.text.empty()) byText[textKey(message.text)].emplace_back(list, index);
        }
    }
    // Every row is matched before any is taken out, so the positions stay those of the index.
    std::set<std::pair<std::size_t, std::size_t>> taken;
    std::vector<std::vector<bool>> foldedAway(lists.size());
    for (std::size_t list = 0; list < lists.size(); ++list) {
        foldedAway[list].resize(lists[list].size());
        for (std::size_t position = 0; position < lists[list].size(); ++position) {
            const Message& damaged = lists[list][position];
            if (!damagedIDs.contains(damaged.id) || damaged.text.empty()) continue;
            const auto candidates = byText.find(textKey(damaged.text));
            if (candidates == byText.end()) continue;
            std::optional<std::pair<std::size_t, std::size_t>> best;
            double bestDistance = copyWindow;
            for (const auto& candidate : candidates->second) {
                const auto& [other, index] = candidate;
                const Message& sound = lists[other][index];
                const double distance = std::abs(sound.date - damaged.date);
                if (other == list || !(distance <= bestDistance) || taken.contains(candidate)) continue;
                if (sound.guid && guidsHeld[list].contains(textKey(*sound.guid))) continue;
                if (best && distance == bestDistance) continue;  // the earlier list, the earlier row
                best = candidate;
                bestDistance = distance;
            }
            if (!best) continue;
            taken.insert(*best);
            foldedAway[list][position] = true;
            folded.push_back({.id = damaged.id,
                              .source = damaged.source,
                              .soundCopyID = lists[best->first][best->second].id});
        }
    }
    if (folded.empty()) return folded;
    for (std::size_t list = 0; list < lists.size(); ++list) {
        std::vector<Message>& messages = lists[list];
        std::size_t kept = 0;
        for (std::size_t position = 0; position < messages.size(); ++position) {
            if (foldedAway[list][position]) continue;
            if (kept != position) messages[kept] = std::move(messages[position]);
            ++kept;
        }
        messages.resize(kept);
    }
    return folded;
}

// The folded rows as the duplicates of the merged messages their sound copies went into.
void countFoldedCopies(MergedMessages& merged, const std::vector<FoldedDamagedCopy>& folded) {
    for (const FoldedDamagedCopy& copy : folded) {
        const std::string kept = merged.keptID(copy.soundCopyID);
        const auto sources = merged.sources.find(kept);
        if (sources == merged.sources.end()) continue;  // outside the range
        merged.duplicatesRemoved += 1;
        merged.aliases[copy.id] = kept;
        if (std::find(sources->second.begin(), sources->second.end(), copy.source) == sources->second.end())
            sources->second.push_back(copy.source);
    }
}

/// The reactions that a chat holds to a message it does not, by the target's GUID key: the
/// member chats' lists in member order.
using StrayReactions = std::unordered_map<std::string, std::vector<ReactionEvent>>;

// A reaction is carried to the merged message it names, whichever source read that message.
void carryStrayReactions(MergedMessages& merged, const StrayReactions& stray) {
    if (stray.empty()) return;
    for (Message& message : merged.messages) {
        if (!message.guid) continue;
        const auto found = stray.find(textKey(*message.guid));
        if (found == stray.end()) continue;
        Message carrier;
        carrier.reactionEvents = found->second;
        carrier.reactions = ReactionEvent::reactionTexts(carrier.reactionEvents);
        auto [texts, events] = LibraryMerge::mergeReactions({&message, &carrier});
        message.reactions = std::move(texts);
        message.reactionEvents = std::move(events);
    }
}

std::string eventKey(const ConversationEvent& event) {
    if (event.guid && !event.guid->empty()) return "g:" + textKey(*event.guid);
    constexpr char separator = '\x1f';
    std::string key(rawValue(event.kind));
    key += separator;
    key += MergeSupport::roundedIntegerText(event.date);
    key += separator;
    if (event.actor)
        key += event.actor->isMe ? std::string("me") : HandleIdentity::canonical(event.actor->handle);
    key += separator;
    if (event.target) key += HandleIdentity::canonical(event.target->handle);
    key += separator;
    if (event.newTitle) key += textKey(*event.newTitle);
    return key;
}

// Seconds between 1970 and the 2001 reference date.
constexpr double referenceDateSince1970 = 978307200;

// The nearest whole number, halves away from zero; a value that is not finite stays as it is.
double rounded(double value) { return std::isfinite(value) ? std::round(value) : value; }

std::string callKey(const Call& call) {
    std::string key = MergeSupport::shortestDecimalText(rounded(call.date + referenceDateSince1970));
    key += '|';
    key += std::isfinite(call.duration) ? MergeSupport::shortestDecimalText(rounded(call.duration)) : "-1.0";
    key += '|';
    key += rawValue(call.direction);
    return key;
}

}  // namespace

ConversationRead readConversation(const std::vector<MemberChat>& members, std::optional<Date> start,
                                  std::optional<Date> end) {
    // 1. Read the member chats in order.
    std::vector<std::vector<Message>> messageLists;
    std::vector<std::vector<ConversationEvent>> eventLists;
    std::vector<std::vector<ConversationEvent>> earlierLists;
    Tally undated;
    Tally oversized;
    Tally damaged;
    std::unordered_set<std::string> damagedIDs;
    StrayReactions strayReactions;
    for (const auto& member : members) {
        platform::checkCancellation();
        auto contents = member.source->readChat(member.chatID, start, end);
        messageLists.push_back(std::move(contents.messages));
        eventLists.push_back(std::move(contents.events));
        earlierLists.push_back(std::move(contents.earlierEvents));
        undated.add(member.source, contents.undated);
        oversized.add(member.source, contents.oversized);
        damaged.add(member.source, static_cast<std::int64_t>(contents.damaged.size()));
        damagedIDs.insert(contents.damaged.begin(), contents.damaged.end());
        for (auto& [target, events] : contents.strayReactions) {
            auto& list = strayReactions[textKey(target)];
            list.insert(
                list.end(), std::make_move_iterator(events.begin()), std::make_move_iterator(events.end()));
        }
    }
    // 2. The sources' notes: read issues, undated, oversized and damaged messages.
    ConversationRead read;
    const auto sources = distinctSources(members);
    for (ConversationSource* source : sources) {
        for (const auto& line : source->readIssues()) read.notes.push_back(prefix(source) + line);
    }
    for (const auto& [source, count] : undated.entries()) {
        read.notes.push_back(prefix(source) +
                             platform::filled(LibraryText::undatedMessages, {std::to_string(count)}));
    }
    for (const auto& [source, count] : oversized.entries()) {
        read.notes.push_back(prefix(source) +
                             platform::filled(LibraryText::oversizedMessages, {std::to_string(count)}));
    }
    for (const auto& [source, count] : damaged.entries()) {
        read.notes.push_back(prefix(source) +
                             platform::filled(LibraryText::damagedRecords, {std::to_string(count)}));
    }
    // 3. Merge the messages, with the other chats' copies of those read in a range, and cut the
    // range by the merged dates, a damaged row with a sound copy elsewhere counted as that copy; carry the
    // reactions a chat holds without their message to the merged message. 4. Merge the events.
    if (start || end) addOtherCopies(members, messageLists);
    const auto folded = foldDamagedCopies(messageLists, damagedIDs);
    read.merged = LibraryMerge::merge(std::move(messageLists), start, end);
    countFoldedCopies(read.merged, folded);
    carryStrayReactions(read.merged, strayReactions);
    for (const Message& message : read.merged.messages) {
        if (damagedIDs.contains(message.id)) read.merged.damaged.insert(message.id);
    }
    read.events = mergeEvents(eventLists);
    // 5. Handles that more than one contact of a source's address book shares.
    const auto handles = unnamedHandles(read.merged, read.events);
    for (ConversationSource* source : sources) {
        if (!source->hasContactNames()) continue;
        for (const auto& handle : handles) {
            const auto names = source->contactNames(handle);
            if (names.size() >= 2)
                read.notes.push_back(prefix(source) + LibraryText::ambiguousContact(handle, names) + ".");
        }
    }
    // 6. Merge the earlier events.
    read.earlierEvents = mergeEvents(earlierLists);
    return read;
}

std::vector<ConversationEvent> mergeEvents(const std::vector<std::vector<ConversationEvent>>& lists) {
    std::vector<ConversationEvent> result;
    std::unordered_set<std::string> seen;
    for (const auto& list : lists) {
        for (const auto& event : list) {
            if (seen.insert(eventKey(event)).second) result.push_back(event);
        }
    }
    std::stable_sort(
        result.begin(), result.end(), [](const ConversationEvent& a, const ConversationEvent& b) {
            return MergeSupport::dateBefore(a.date, b.date);
        });
    return result;
}

CallsRead readCalls(const std::vector<ConversationSource*>& sources, const Conversation& conversation,
                    std::optional<Date> start, std::optional<Date> end,
                    const std::optional<std::string>& region) {
    // 1. The one other person; a group or an unclear partner reads nothing.
    CallsRead read;
    const auto others = ConversationIndex::currentOthers(conversation);
    if (conversation.isGroup || others.size() != 1) return read;
    const Participant& other = others.front();
    // 2. The calling code. 3–4. Each source's calls, the first copy of each call kept.
    const auto code = ConversationIndex::defaultCallingCode(sources, region);
    std::unordered_set<std::string> seen;
    std::int64_t missingDates = 0;
    std::int64_t damagedDurations = 0;
    std::vector<ConversationSource*> done;
    for (ConversationSource* source : sources) {
        if (!source->hasCallHistory() || listed(done, source)) continue;
        done.push_back(source);
        ConversationSource::CallsRead calls;
        try {
            calls = source->readCalls(start, end);
        } catch (const platform::Cancelled&) {
            throw;  // the user's stop is never a source's failure
        } catch (const std::exception& error) {
            read.failures.push_back(LibraryError::from(error, source->hasBackup()));
            read.notes.push_back(prefix(source) + std::string(LibraryText::callsUnavailable) + ".");
            continue;
        }
        read.readableSources += 1;
        missingDates += calls.missingDates;
        damagedDurations += calls.damagedDurations;
        for (auto& call : calls.calls) {
            if (!HandleIdentity::sameHandle(call.participant.handle, other.handle, code)) continue;
            if (!seen.insert(callKey(call)).second) continue;
            if (!call.participant.displayName) call.participant.displayName = other.displayName;
            read.calls.push_back(std::move(call));
        }
    }
    // 5. By date. 6. The damage notes of all readable sources together.
    std::stable_sort(read.calls.begin(), read.calls.end(), [](const Call& a, const Call& b) {
        return MergeSupport::dateBefore(a.date, b.date);
    });
    if (missingDates > 0) {
        read.notes.push_back(
            std::to_string(missingDates) +
            " call record(s) in the call history have a missing or damaged date and are not included.");
    }
    if (damagedDurations > 0) {
        read.notes.push_back(std::to_string(damagedDurations) +
                             " call(s) with a damaged duration are shown with a duration of 0.");
    }
    return read;
}
}  // namespace pelliton::LibraryReading
