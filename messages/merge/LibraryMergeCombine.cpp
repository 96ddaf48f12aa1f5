/*
 * Builds one message from its copies, starting from the primary copy (the first) and replacing
 * field after field. `combineCopies` drives the work: simple fields take the first copy's value
 * that is present, while the sender, reactions, text, earlier versions, edit and unsend state, and
 * attachments each have a helper that looks at the whole set. The text has to be settled before
 * the earlier versions and the recovered text, since both are derived from it. Texts and ids are
 * compared through `textKey`, so two spellings with one key count as the same. The copies are only
 * read; the helpers share nothing but them and the result being built.
 */
#include "messages/merge/LibraryMerge.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "messages/merge/MergeSupport.h"
#include "messages/sources/HandleIdentity.h"
#include "platform/Fatal.h"

namespace pelliton::LibraryMerge {
namespace {
using MergeSupport::textKey;

// Walks the copies in order, so the primary copy's value wins wherever it has one. Presence is all
// that is tested: an optional holding an empty string ends the search too.
template <typename Value, typename Get>
std::optional<Value> firstPresent(const std::vector<const Message*>& copies, Get get) {
    for (const Message* copy : copies) {
        if (const auto& value = get(*copy)) return value;
    }
    return std::nullopt;
}

// The latest present date; a NaN never replaces one already found.
std::optional<Date> latest(const std::vector<const Message*>& copies,
                           const std::optional<Date>& (*get)(const Message&)) {
    std::optional<Date> result;
    for (const Message* copy : copies) {
        const auto& value = get(*copy);
        if (value && (!result || MergeSupport::dateBefore(*result, *value))) result = value;
    }
    return result;
}

// The primary copy's sender, with gaps filled from later copies. The name and the handle are
// filled separately, so they may come from two different copies.
Participant combinedSender(const std::vector<const Message*>& copies) {
    Participant sender = copies.front()->sender;
    if (!sender.displayName) {
        sender.displayName = firstPresent<std::string>(
            copies,
            [](const Message& copy) -> const std::optional<std::string>& { return copy.sender.displayName; });
    }
    // For the owner, an empty handle and the literal "Me" both say nothing about the account used,
    // so the first copy with a real handle supplies it. With handles "Me", "" and "x" the result
    // is "x"; if no copy has one, the primary's stays. Other people's handles are left alone.
    if (sender.isMe && (sender.handle.empty() || sender.handle == "Me")) {
        for (const Message* copy : copies) {
            if (!copy->sender.handle.empty() && copy->sender.handle != "Me") {
                sender.handle = copy->sender.handle;
                break;
            }
        }
    }
    return sender;
}

// The first copy with text, replaced by a later one edited strictly later.
const Message* chosenTextCopy(const std::vector<const Message*>& copies) {
    // Stays null when every copy's text is empty; the caller then uses an empty text.
    const Message* chosen = nullptr;
    for (const Message* copy : copies) {
        if (copy->text.empty()) continue;
        // An absent edit date sorts before any present one, so an edited copy beats an unedited
        // one. Equal dates keep the earlier copy: with edit dates none, 10 and 10, the second copy
        // is chosen.
        if (!chosen || MergeSupport::optionalDateBefore(chosen->dateEdited, copy->dateEdited)) chosen = copy;
    }
    return chosen;
}

// Gathers what the message said before `text`, the text already chosen for the result, each
// wording once by its key.
std::vector<MessageVersion> earlierVersions(const std::vector<const Message*>& copies,
                                            const std::string& text) {
    const std::string resultKey = textKey(text);
    std::unordered_set<std::string> seen;
    std::vector<MessageVersion> collected;
    // Recorded versions go first because they may carry a date. The copies' own texts, added
    // below, are undated, and would otherwise take the place of a dated version with the same
    // wording.
    for (const Message* copy : copies) {
        for (const MessageVersion& version : copy->previousVersions) {
            if (seen.insert(textKey(version.text)).second) collected.push_back(version);
        }
    }
    // A copy whose current text lost to the chosen one still shows an earlier wording. If copy A
    // says "Hi" and the chosen copy B says "Hi there", "Hi" is added as an undated version unless
    // it was recorded already.
    for (const Message* copy : copies) {
        if (copy->text.empty()) continue;
        std::string key = textKey(copy->text);
        if (key == resultKey) continue;
        if (seen.insert(std::move(key)).second)
            collected.push_back(MessageVersion{.date = {}, .text = copy->text});
    }
    // The first loop does not compare with the result, so a recorded version equal to the final
    // text is dropped here.
    std::erase_if(collected,
                  [&](const MessageVersion& version) { return textKey(version.text) == resultKey; });
    return orderVersions(std::move(collected));
}

// Reads `result.text`, so it must run after the text is chosen. One unsent copy makes the whole
// message unsent, and unsent excludes edited: the edit flag and date are then cleared even if some
// copy was edited.
void combineEditedAndUnsent(const std::vector<const Message*>& copies, Message& result) {
    const bool anyUnsent =
        std::any_of(copies.begin(), copies.end(), [](const Message* copy) { return copy->isUnsent; });
    if (!anyUnsent) {
        result.isEdited =
            std::any_of(copies.begin(), copies.end(), [](const Message* copy) { return copy->isEdited; });
        result.dateEdited =
            latest(copies, [](const Message& copy) -> const std::optional<Date>& { return copy.dateEdited; });
        // Recovered text belongs to unsent messages only, so whatever the primary copy brought
        // along is removed.
        result.recoveredText.reset();
        result.recoveredTextSources.clear();
        return;
    }
    result.isUnsent = true;
    result.isEdited = false;
    result.dateEdited.reset();
    result.dateUnsent =
        latest(copies, [](const Message& copy) -> const std::optional<Date>& { return copy.dateUnsent; });
    result.recoveredText.reset();
    result.recoveredTextSources.clear();
    if (result.text.empty()) return;
    // A text that survives in some copy of an unsent message is also reported as recovered;
    // `result.text` itself keeps it.
    result.recoveredText = result.text;
    for (const Message* copy : copies) {
        // Only copies that still hold text and were not unsent count as places it was recovered
        // from. Each kind of source is listed once, in copy order; the list stays empty if the
        // only text is in unsent copies.
        if (copy->isUnsent || copy->text.empty()) continue;
        const auto& kinds = result.recoveredTextSources;
        if (std::find(kinds.begin(), kinds.end(), copy->source) == kinds.end()) {
            result.recoveredTextSources.push_back(copy->source);
        }
    }
}

using EntryKeys = std::unordered_map<std::string, std::vector<std::size_t>>;

/// Files entry `index` under `key`, keeping each key's entries in entry order (oldest copy first).
void file(EntryKeys& keys, const std::string& key, std::size_t index) {
    // The list is kept sorted and free of repeats: filing 2 into [0, 3] gives [0, 2, 3], and
    // filing 3 again changes nothing. An entry refiled under a new key can have a lower index than
    // those already there, so appending would break the order.
    auto& filed = keys[key];
    const auto at = std::lower_bound(filed.begin(), filed.end(), index);
    if (at == filed.end() || *at != index) filed.insert(at, index);
}

// Removes the key along with its last entry. The lookup by id calls `front()` on any list it
// finds, so an empty list must never stay in the map.
void unfile(EntryKeys& keys, const std::string& key, std::size_t index) {
    const auto found = keys.find(key);
    if (found == keys.end()) return;
    std::erase(found->second, index);
    if (found->second.empty()) keys.erase(found);
}

// Matches each attachment against the entries founded by earlier copies, by id first and then by
// name and size. A match is folded into its entry; anything else founds a new one. Entries are
// never removed, so their indexes stay valid in both maps and the result keeps founding order.
std::vector<Attachment> combinedAttachments(const std::vector<const Message*>& copies) {
    struct Entry {
        // The copy that founded the entry; it does not change when later copies are folded in.
        std::size_t copy;
        Attachment attachment;
    };
    std::vector<Entry> entries;
    // Entries are appended in copy order, so the first listed under a key is the oldest copy's.
    EntryKeys byID;
    EntryKeys byName;
    // A record one copy's damaged database lost is no attachment of its own where another copy
    // read as many attachments as that copy names.
    std::vector<std::size_t> read(copies.size());
    // Counted for all copies beforehand, because `heldElsewhere` also looks at copies that come
    // after the one being handled.
    for (std::size_t copy = 0; copy < copies.size(); ++copy) {
        const auto& attachments = copies[copy]->attachments;
        read[copy] = static_cast<std::size_t>(
            std::count_if(attachments.begin(), attachments.end(), [](const Attachment& each) {
                return !each.isRecordLost;
            }));
    }
    // Compares with the copy's full attachment count, lost records included. If copy 0 names three
    // attachments and lost one, a copy that read three makes the lost record redundant; one that
    // read only two does not, and the record stays.
    const auto heldElsewhere = [&](std::size_t copy) {
        for (std::size_t other = 0; other < copies.size(); ++other) {
            if (other != copy && read[other] >= copies[copy]->attachments.size()) return true;
        }
        return false;
    };
    for (std::size_t copy = 0; copy < copies.size(); ++copy) {
        for (const Attachment& attachment : copies[copy]->attachments) {
            if (attachment.isRecordLost && heldElsewhere(copy)) continue;
            std::optional<std::size_t> match;
            // An empty id is no identity: two files without one are told apart by name and size.
            const std::string idKey = textKey(attachment.id);
            if (!attachment.id.empty()) {
                if (const auto found = byID.find(idKey); found != byID.end()) {
                    if (entries[found->second.front()].copy != copy) match = found->second.front();
                }
            }
            const std::string nameKey = textKey(attachment.filename);
            if (!match) {
                if (const auto found = byName.find(nameKey); found != byName.end()) {
                    for (const std::size_t index : found->second) {
                        // Entries are listed in the order of their founding copies and this copy
                        // is the latest so far, so once one of its own entries appears, the rest
                        // are its own too.
                        if (entries[index].copy == copy) break;
                        const auto& other = entries[index].attachment.byteCount;
                        // An unknown size on either side fits any size. Two files of the same name
                        // with 100 and 200 bytes stay apart, while one without a size joins the
                        // first entry listed.
                        if (!other || !attachment.byteCount || *other == *attachment.byteCount) {
                            match = index;
                            break;
                        }
                    }
                }
            }
            if (match) {
                Attachment& kept = entries[*match].attachment;
                // A full copy is needed: when the later attachment scores better, the assignment
                // below replaces the id and the file name, and the old ones are still required to
                // find the keys to unfile.
                const Attachment before = kept;
                kept = combineAttachment(kept, attachment);
                // The entry is found again by what it now holds: a later copy with the id or name
                // it took over must meet it, not become a second entry.
                if (kept.id != before.id) {
                    if (!before.id.empty()) unfile(byID, textKey(before.id), *match);
                    if (!kept.id.empty()) file(byID, textKey(kept.id), *match);
                }
                if (kept.filename != before.filename) {
                    unfile(byName, textKey(before.filename), *match);
                    file(byName, textKey(kept.filename), *match);
                }
                continue;
            }
            const std::size_t index = entries.size();
            entries.push_back(Entry{copy, attachment});
            if (!attachment.id.empty()) file(byID, idKey, index);
            file(byName, nameKey, index);
        }
    }
    std::vector<Attachment> result;
    result.reserve(entries.size());
    for (Entry& entry : entries) result.push_back(std::move(entry.attachment));
    return result;
}

/// A local file counts 4, a file available in its source 2. A local file this account may not
/// read is there but cannot be had: below any copy that can, above a copy with no file at all.
int score(const Attachment& attachment) {
    // `errno` means something only after a failed call, hence the order of the tests. `AT_EACCESS`
    // asks for the effective user's rights, those that opening the file would use. Only a refusal
    // gives 1, even if the file is also available in its source; other failures fall through to
    // the sum below.
    if (attachment.localURL &&
        ::faccessat(AT_FDCWD, attachment.localURL->path().c_str(), R_OK, AT_EACCESS) != 0 && errno == EACCES)
        return 1;
    // Gives 6 for local and available, 4 for local only, 2 for available only and 0 for neither.
    return (attachment.isAvailable ? 2 : 0) + (attachment.localURL ? 4 : 0);
}

// A key for events without a GUID that ignores the actor's name, so one reaction seen under two
// names is taken once. It only points at the event, which must outlive the set holding the key.
struct EventWithoutName {
    const ReactionEvent* event;
    friend bool operator==(const EventWithoutName& a, const EventWithoutName& b) {
        ReactionEvent left = *a.event;
        ReactionEvent right = *b.event;
        left.actorName.reset();
        right.actorName.reset();
        return left == right;
    }
};
struct EventWithoutNameHash {
    std::size_t operator()(const EventWithoutName& key) const noexcept {
        const ReactionEvent& event = *key.event;
        // The name is left out here as it is in the comparison: equal keys must have equal hashes,
        // or the set would miss the duplicates.
        return platform::hashAll(event.guid,
                                 event.date,
                                 event.actorHandle,
                                 event.isFromMe,
                                 event.kind,
                                 event.part,
                                 event.emoji,
                                 event.isRemoval);
    }
};
}  // namespace

Attachment combineAttachment(const Attachment& kept, const Attachment& later) {
    // Strictly better is required, so a tie keeps `kept`. The winner is taken whole, id and file
    // name included: a `kept` scoring 2 loses to a readable local file scoring 4, and then only
    // fills in its missing type or size.
    const bool laterBetter = score(kept) < score(later);
    Attachment result = laterBetter ? later : kept;
    const Attachment& other = laterBetter ? kept : later;
    if (!result.mimeType) result.mimeType = other.mimeType;
    if (!result.byteCount) result.byteCount = other.byteCount;
    return result;
}

std::vector<MessageVersion> orderVersions(std::vector<MessageVersion> versions) {
    std::stable_sort(versions.begin(), versions.end(), [](const MessageVersion& a, const MessageVersion& b) {
        return MergeSupport::optionalDateBefore(a.date, b.date);
    });
    return versions;
}

// Where the events can account for the texts, the texts are made anew from the merged events;
// otherwise both are simply united.
std::pair<std::vector<std::string>, std::vector<ReactionEvent>> mergeReactions(
    const std::vector<const Message*>& copies) {
    std::vector<std::string> texts;
    std::vector<ReactionEvent> events;
    // A copy with reaction texts but no events has reactions that no event describes. Making the
    // texts from events would lose them, so one such copy switches the whole merge to the union.
    const bool textsOnly = std::any_of(copies.begin(), copies.end(), [](const Message* copy) {
        return copy->reactionEvents.empty() && !copy->reactions.empty();
    });
    if (textsOnly) {
        std::unordered_set<std::string> seenTexts;
        std::unordered_set<ReactionEvent> seenEvents;
        for (const Message* copy : copies) {
            for (const auto& text : copy->reactions) {
                if (seenTexts.insert(textKey(text)).second) texts.push_back(text);
            }
            for (const auto& event : copy->reactionEvents) {
                if (seenEvents.insert(event).second) events.push_back(event);
            }
        }
        return {std::move(texts), std::move(events)};
    }
    std::unordered_set<std::string> seenGUIDs;
    std::unordered_set<EventWithoutName, EventWithoutNameHash> seenWithoutGUID;
    for (const Message* copy : copies) {
        for (const auto& event : copy->reactionEvents) {
            // The pointer refers to the event inside the copy, not to its duplicate in `events`,
            // whose elements move as that vector grows. Of several equal events the first copy's
            // is kept.
            const bool taken = event.guid ? seenGUIDs.insert(textKey(*event.guid)).second
                                          : seenWithoutGUID.insert(EventWithoutName{&event}).second;
            if (taken) events.push_back(event);
        }
    }
    // Pointers into `events` are valid from here on because it no longer grows. Sorting them
    // leaves `events` itself in the order collected.
    std::vector<const ReactionEvent*> byDate;
    byDate.reserve(events.size());
    for (const auto& event : events) byDate.push_back(&event);
    std::stable_sort(byDate.begin(), byDate.end(), [](const ReactionEvent* a, const ReactionEvent* b) {
        return MergeSupport::optionalDateBefore(a->date, b->date);
    });
    std::unordered_map<std::string, std::string> names;
    for (const ReactionEvent* event : byDate) {
        if (event->isFromMe || !event->actorName) continue;
        // "Unknown" is passed over when a handle can identify the person, so it cannot overwrite a
        // real name.
        if (*event->actorName == "Unknown" && !event->actorHandle.empty()) continue;
        // Later events overwrite earlier ones, so the newest name wins: "Ann" at 5 and "Anna" at 9
        // give "Anna". The canonical handle makes different spellings of one handle share the
        // entry.
        names[HandleIdentity::canonical(event->actorHandle)] = *event->actorName;
    }
    std::unordered_set<std::string> seenTexts;
    for (auto& text : ReactionEvent::activeSummary(events, names)) {
        if (seenTexts.insert(textKey(text)).second) texts.push_back(std::move(text));
    }
    return {std::move(texts), std::move(events)};
}

Message combineCopies(const std::vector<const Message*>& copies) {
    if (copies.empty()) platform::fatal("combineCopies needs at least one copy");
    if (copies.size() == 1) return *copies.front();
    // Fields not set below keep the primary copy's value.
    Message result = *copies.front();
    // Cleared first because the loop visits the primary copy again; its ids still come first.
    result.mergedIDs.clear();
    std::unordered_set<std::string> seenIDs;
    for (const Message* copy : copies) {
        for (const auto& id : copy->mergedIDs) {
            if (seenIDs.insert(textKey(id)).second) result.mergedIDs.push_back(id);
        }
    }
    result.guid = firstPresent<std::string>(
        copies, [](const Message& copy) -> const std::optional<std::string>& { return copy.guid; });
    // Computed again because the GUID may have come from a later copy than the id.
    result.evidenceID = Message::evidenceKey(result.guid, result.id);
    result.dateRead = firstPresent<Date>(
        copies, [](const Message& copy) -> const std::optional<Date>& { return copy.dateRead; });
    result.dateDelivered = firstPresent<Date>(
        copies, [](const Message& copy) -> const std::optional<Date>& { return copy.dateDelivered; });
    result.replyToGUID = firstPresent<std::string>(
        copies, [](const Message& copy) -> const std::optional<std::string>& { return copy.replyToGUID; });
    result.sender = combinedSender(copies);
    auto [texts, events] = mergeReactions(copies);
    result.reactions = std::move(texts);
    result.reactionEvents = std::move(events);
    const Message* textCopy = chosenTextCopy(copies);
    result.text = textCopy ? textCopy->text : std::string();
    // The mark holds only while no copy supplied a text: one readable copy makes up for the
    // others.
    result.bodyUndecodable =
        result.text.empty() &&
        std::any_of(copies.begin(), copies.end(), [](const Message* copy) { return copy->bodyUndecodable; });
    result.previousVersions = earlierVersions(copies, result.text);
    combineEditedAndUnsent(copies, result);
    result.attachments = combinedAttachments(copies);
    return result;
}

Message combineCopies(const std::vector<Message>& copies) {
    // The pointers refer to the caller's elements and are used only during this call. An empty
    // list ends in the same fatal error as in the other overload.
    std::vector<const Message*> pointers;
    pointers.reserve(copies.size());
    for (const Message& copy : copies) pointers.push_back(&copy);
    return combineCopies(pointers);
}
}  // namespace pelliton::LibraryMerge
