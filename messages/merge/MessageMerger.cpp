/*
 * Folds the copies of a message held in several lists into one. The lists are flattened, sorted by
 * date and fed to a builder that looks for a group first by GUID, then by text, sender and
 * closeness in time, and otherwise opens a new one. When a copy joins, the richer side becomes the
 * base and the other supplies earlier texts, state and missing values. The content search relies
 * on the date order: group dates only move forward, so a maximum kept per text can end a walk
 * early. The groups are sorted again at the end, since a new leader may carry a later date.
 */
#include "messages/merge/MessageMerger.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <set>
#include <string>
#include <unordered_map>

#include "messages/merge/MergeSupport.h"
#include "messages/records/ReactionEvent.h"
#include "messages/sources/HandleIdentity.h"

namespace pelliton::MessageMerger {
namespace {
using MergeSupport::textKey;

// An empty GUID names no message: copies are never matched through it.
bool hasGUID(const Message& message) { return message.guid.has_value() && !message.guid->empty(); }

// A group in the making: `message` is the combined copy so far, and `index` is the input position
// of the copy that opened the group, which orders groups of equal date in the result.
struct Group {
    std::size_t index = 0;
    Message message;
    std::vector<SourceKind> sources;
    std::vector<std::string> copyIDs;
    std::vector<std::string> senderKeys{};  // every key the group is filed under in its text entry
    bool filedWithoutGUID = false;
};

// The pointer borrows from the caller's lists, so no message is copied until it opens or joins a
// group.
struct Item {
    std::size_t position = 0;
    const Message* message = nullptr;
};

// The keys under which a copy's sender is filed: every written form that can be the same person
// shares one of them, so only groups filed under one of them can match by sender.
std::vector<std::string> senderKeys(const Message& message) {
    // The owner's copies share one fixed key whatever handle they carry, just as sameSender
    // ignores the handle for them.
    if (message.isFromMe) return {std::string(ReactionEvent::ownerActorKey)};
    std::string canonical = HandleIdentity::canonical(message.sender.handle);
    if (canonical.empty()) return {};  // an empty handle is nobody's
    std::vector<std::string> keys = HandleIdentity::candidateKeys(canonical);
    keys.push_back(std::move(canonical));
    return keys;
}

// The groups opened under one text, oldest first, with a running maximum of their current dates
// (a Fenwick tree) so that a walk from the newest stops once no older group can still lie in the
// window. The positions are also filed by the sender keys of every copy that led the group, all
// of them and those of groups still without a GUID: a walk visits only groups whose sender can
// match, and a copy with a GUID only groups without one, so floods of one text from many senders
// or under many GUIDs stay cheap.
struct TextEntry {
    // Group numbers by position. The sets below hold positions in this list, not group numbers,
    // and a higher position means a later opening.
    std::vector<std::size_t> groups;
    std::vector<double> maximum;  // 1-based Fenwick tree over positions
    std::unordered_map<std::string, std::set<std::size_t>> bySender;
    std::unordered_map<std::string, std::set<std::size_t>> withoutGUIDBySender;

    // Adds the next Fenwick node. A NaN date is stored as minus infinity, because a NaN in
    // `covered` would survive every std::max.
    void append(std::size_t group, Date date) {
        groups.push_back(group);
        const std::size_t node = groups.size();
        // A new node covers the positions of its children as well as its own.
        double covered = std::isnan(date) ? -std::numeric_limits<double>::infinity() : date;
        // `node & (~node + 1)` is the lowest set bit, which is the number of positions the node
        // covers. Node 4 covers four: its own, then node 3 (step 1) and node 2 (step 2), which
        // stands for the first two.
        for (std::size_t step = 1; step < (node & (~node + 1)); step <<= 1) {
            covered = std::max(covered, maximum[node - step - 1]);
        }
        maximum.push_back(covered);
    }
    // Lifts the maximum in the nodes that cover the position: position 4 is node 5, followed by 6
    // and 8 as far as they exist. Nothing is lowered here, so the tree gives an upper bound.
    void raise(std::size_t position, Date date) {
        if (std::isnan(date)) return;
        for (std::size_t node = position + 1; node <= maximum.size(); node += node & (~node + 1)) {
            maximum[node - 1] = std::max(maximum[node - 1], date);
        }
    }
    // Combines the nodes that make up the prefix: position 6 reads node 7, then 6 (the fifth and
    // sixth groups), then 4 (the first four).
    [[nodiscard]] double latestUpTo(std::size_t position) const {
        double result = -std::numeric_limits<double>::infinity();
        for (std::size_t node = position + 1; node > 0; node -= node & (~node + 1)) {
            result = std::max(result, maximum[node - 1]);
        }
        return result;
    }
};

// The real sender test; the shared keys only narrow down the groups it is asked about. An owner's
// copy matches an owner's group without a look at the handles, and a copy from someone else cannot
// match one.
bool sameSender(const Message& arriving, const Message& current) {
    if (arriving.isFromMe) return current.isFromMe;
    return !current.isFromMe &&
           HandleIdentity::sameHandle(arriving.sender.handle, current.sender.handle, std::nullopt);
}

// The later of two optional dates, the present one when only one is.
std::optional<Date> later(const std::optional<Date>& a, const std::optional<Date>& b) {
    if (!a) return b;
    if (!b) return a;
    // NaN counts as earliest, so a real date replaces it; on equal dates the first argument stays.
    return MergeSupport::dateBefore(*a, *b) ? b : a;
}

// Builds the groups. add() must be given the messages in date order, and result() may be called
// once, as it moves the messages out.
class Merging {
public:
    void add(const Item& item) {
        const Message& message = *item.message;
        if (hasGUID(message)) {
            // A shared GUID joins the copies however far apart their dates or texts are, so it is
            // tried before the content match.
            if (const auto found = m_byGUID.find(textKey(*message.guid)); found != m_byGUID.end()) {
                join(found->second, message);
                return;
            }
        }
        std::string text = textKey(message.text);
        if (const auto group = byContent(text, message)) {
            join(*group, message);
            return;
        }
        // The number indexes m_groups, m_groupText and m_positionInText alike, so the three must
        // grow together.
        const std::size_t number = m_groups.size();
        m_groups.push_back(Group{item.position, message, {message.source}, {message.id}});
        if (hasGUID(message)) m_byGUID.emplace(textKey(*message.guid), number);
        m_groupText.push_back(text);
        TextEntry& entry = m_byText[std::move(text)];
        // Taken before append() adds the group, when the size is still the new group's position.
        m_positionInText.push_back(entry.groups.size());
        entry.append(number, message.date);
        // Must be set before file(), which reads it to decide whether the group also goes into the
        // GUID-less sets.
        m_groups[number].filedWithoutGUID = !hasGUID(message);
        file(number, entry);
    }

    MergedMessages result() {
        // Positions are sorted rather than the groups, whose messages are large to move.
        std::vector<std::size_t> order(m_groups.size());
        for (std::size_t position = 0; position < order.size(); ++position) order[position] = position;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t left, std::size_t right) {
            const Group& a = m_groups[left];
            const Group& b = m_groups[right];
            if (MergeSupport::dateBefore(a.message.date, b.message.date)) return true;
            if (MergeSupport::dateBefore(b.message.date, a.message.date)) return false;
            // Equal dates, and NaN dates among themselves, fall back to the input order of the
            // copies that opened the groups.
            return a.index < b.index;
        });
        MergedMessages merged;
        merged.duplicatesRemoved = m_duplicates;
        merged.messages.reserve(order.size());
        for (const std::size_t position : order) {
            Group& group = m_groups[position];
            // The id is used here and for the aliases below, so the message may be moved out only
            // afterwards.
            merged.sources[group.message.id] = group.sources;
            const std::string keptKey = textKey(group.message.id);
            for (const auto& id : group.copyIDs) {
                // Ids that are canonically equal to the kept one get no alias.
                if (textKey(id) != keptKey) merged.aliases[id] = group.message.id;
            }
            merged.messages.push_back(std::move(group.message));
        }
        return merged;
    }

private:
    // Returns the most recently opened group that has this text, a matching sender and a current
    // date inside the window, or nothing.
    std::optional<std::size_t> byContent(const std::string& text, const Message& message) {
        const auto found = m_byText.find(text);
        // A NaN or infinite date has no meaningful distance to another, so such a copy can join by
        // GUID only.
        if (found == m_byText.end() || !std::isfinite(message.date)) return std::nullopt;
        const TextEntry& entry = found->second;
        // The positions filed under the copy's sender keys, walked together from the newest.
        const auto& filed = hasGUID(message) ? entry.withoutGUIDBySender : entry.bySender;
        std::vector<std::pair<std::set<std::size_t>::const_reverse_iterator,
                              std::set<std::size_t>::const_reverse_iterator>>
            walks;
        for (const auto& key : senderKeys(message)) {
            if (const auto positions = filed.find(key); positions != filed.end()) {
                walks.emplace_back(positions->second.rbegin(), positions->second.rend());
            }
        }
        const double earliest = message.date - fallbackWindow;
        while (true) {
            std::optional<std::size_t> newest;
            for (const auto& [next, end] : walks) {
                if (next != end && (!newest || *next > *newest)) newest = *next;
            }
            // For a copy dated 1000.0 `earliest` is 998.0. If the highest date up to this position
            // is 997.5, this group and all older ones lie outside the window and the walk ends.
            if (!newest || entry.latestUpTo(*newest) < earliest) return std::nullopt;
            // A group filed under several of the copy's keys heads several walks at once; all of
            // them step past it so that it is examined once.
            for (auto& [next, end] : walks) {
                if (next != end && *next == *newest) ++next;
            }
            const std::size_t group = entry.groups[*newest];
            const Message& current = m_groups[group].message;
            // Copies that both have a GUID match by GUID alone, so two equal texts sent within the
            // window stay two messages.
            if (hasGUID(message) && hasGUID(current)) continue;
            // The distance is taken to the group's current date, which moves when a richer copy
            // takes the lead. Take copies without GUIDs at 100.0, 101.5 and 103.0: if the second
            // is richer than the first, the group moves to 101.5 and the third joins; if not, it
            // stays at 100.0 and the third opens a new group.
            if (sameSender(message, current) && std::fabs(current.date - message.date) <= fallbackWindow)
                return group;
        }
    }

    // Files the group under its current sender's keys, and out of the GUID-less files once it has a GUID.
    void file(std::size_t number, TextEntry& entry) {
        Group& group = m_groups[number];
        const std::size_t position = m_positionInText[number];
        for (auto& key : senderKeys(group.message)) {
            // Keys of earlier leaders stay filed, so a change of leader adds ways to find the
            // group and removes none.
            if (std::find(group.senderKeys.begin(), group.senderKeys.end(), key) != group.senderKeys.end())
                continue;
            entry.bySender[key].insert(position);
            if (group.filedWithoutGUID) entry.withoutGUIDBySender[key].insert(position);
            group.senderKeys.push_back(std::move(key));
        }
        if (group.filedWithoutGUID && hasGUID(group.message)) {
            // From now on copies with another GUID must not meet this group, so it leaves the
            // GUID-less sets under all its keys, old and new.
            for (const auto& key : group.senderKeys) entry.withoutGUIDBySender[key].erase(position);
            group.filedWithoutGUID = false;
        }
    }

    void join(std::size_t number, const Message& message) {
        Group& group = m_groups[number];
        ++m_duplicates;
        if (std::find(group.sources.begin(), group.sources.end(), message.source) == group.sources.end()) {
            group.sources.push_back(message.source);
        }
        group.copyIDs.push_back(message.id);
        // The richer copy leads; on equal scores the copy that arrived first does.
        if (richness(message) > richness(group.message)) {
            Message combined = fillGaps(combineCopies(message, group.message), group.message);
            group.message = std::move(combined);
        } else {
            group.message = fillGaps(combineCopies(group.message, message), message);
        }
        // The group is still filed under the text that opened it, even if the combined text has
        // changed, so this finds an existing entry.
        TextEntry& entry = m_byText[m_groupText[number]];
        entry.raise(m_positionInText[number], group.message.date);
        file(number, entry);
        // A GUID learnt through a content match is filed too, so later copies with that GUID join
        // directly.
        if (hasGUID(message)) m_byGUID.try_emplace(textKey(*message.guid), number);
    }

    std::vector<Group> m_groups;
    // The text key each group was opened under, needed to find its entry in m_byText again.
    std::vector<std::string> m_groupText;
    std::vector<std::size_t> m_positionInText;
    std::unordered_map<std::string, std::size_t> m_byGUID;
    std::unordered_map<std::string, TextEntry> m_byText;
    std::int64_t m_duplicates = 0;
};

// Stands for a missing date where dates are compared: earlier than every message date.
constexpr Date distantPast = -std::numeric_limits<double>::infinity();

// Present only for an edited copy; a missing edit date counts as the distant past.
std::optional<Date> editStamp(const Message& message) {
    // An edit date on a copy not marked as edited is ignored.
    if (!message.isEdited) return std::nullopt;
    return message.dateEdited.value_or(distantPast);
}

// Compares by canonical text key and keeps the spelling already in the target. Values added here
// count as known for the rest of the loop.
void appendMissing(std::vector<std::string>& target, const std::vector<std::string>& values) {
    for (const auto& value : values) {
        const std::string key = textKey(value);
        const bool known = std::any_of(
            target.begin(), target.end(), [&](const std::string& t) { return textKey(t) == key; });
        if (!known) target.push_back(value);
    }
}
}  // namespace

MergedMessages merge(const std::vector<std::vector<Message>>& lists) {
    std::vector<Item> items;
    for (const auto& list : lists) {
        for (const Message& message : list) items.push_back(Item{items.size(), &message});
    }
    std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
        return MergeSupport::dateBefore(a.message->date, b.message->date);
    });
    Merging merging;
    for (const Item& item : items) merging.add(item);
    return merging.result();
}

// A copy with one local file, a read date, a GUID and two reactions scores 10 + 2 + 1 + 2 = 15. A
// GUID that is present but empty counts here, unlike in hasGUID.
int richness(const Message& message) {
    int score = 0;
    for (const auto& attachment : message.attachments) {
        if (attachment.localURL) score += 10;
    }
    if (message.dateRead) score += 2;
    if (message.dateDelivered) score += 1;
    if (message.dateEdited) score += 1;
    if (message.guid) score += 1;
    if (message.sender.displayName) score += 1;
    // The cap keeps the cast to int in range.
    return score + static_cast<int>(std::min<std::size_t>(message.reactions.size(), 1'000'000));
}

Message combineCopies(const Message& primary, const Message& secondary) {
    Message result = primary;
    // Done before the texts are compared, so that a readable text replacing an undecodable one is
    // not taken for an edit.
    if (result.bodyUndecodable && !secondary.bodyUndecodable && !secondary.text.empty()) {
        result.text = secondary.text;
        result.bodyUndecodable = false;
    }
    const auto primaryStamp = editStamp(primary);
    const auto secondaryStamp = editStamp(secondary);
    if (!secondary.isUnsent && !secondary.text.empty() && textKey(secondary.text) != textKey(result.text) &&
        !result.isUnsent) {
        // With the primary edited at 50 and the secondary at 80, the secondary's text becomes
        // current and the primary's an earlier version. With the dates swapped, the secondary's
        // text becomes the earlier version. If neither copy is edited, the primary's text stands
        // and the other is not recorded.
        if (secondaryStamp && MergeSupport::dateBefore(primaryStamp.value_or(distantPast), *secondaryStamp)) {
            const std::string former = result.text;
            result.text = secondary.text;
            // The new text must already be in place, because addEarlierVersion drops a version
            // equal to the current text.
            addEarlierVersion(result, MessageVersion{.date = {}, .text = former});
        } else if (primaryStamp) {
            addEarlierVersion(result, MessageVersion{.date = {}, .text = secondary.text});
        }
    }
    // A text filed above without a date gets its date here if the secondary lists the same text
    // with one.
    for (const auto& version : secondary.previousVersions) addEarlierVersion(result, version);
    if (secondary.isUnsent || result.isUnsent) {
        std::optional<std::string> recovered;
        const std::optional<std::string>* candidates[] = {&result.recoveredText, &secondary.recoveredText};
        for (const auto* candidate : candidates) {
            if (!recovered && *candidate && !(*candidate)->empty()) recovered = *candidate;
        }
        // Current text is the fallback when neither copy has recovered text, and it must be read
        // before it is cleared below.
        if (!recovered && !result.text.empty()) recovered = result.text;
        if (!recovered && !secondary.text.empty()) recovered = secondary.text;
        result.recoveredText = recovered;
        result.text.clear();
        result.isUnsent = true;
        result.isEdited = false;
        const auto unsent = later(result.dateUnsent, secondary.dateUnsent);
        // Without any unsent date the primary's edit date stands in, so it is read before the
        // reset.
        result.dateUnsent = unsent ? unsent : result.dateEdited;
        result.dateEdited.reset();
    } else {
        result.isEdited = result.isEdited || secondary.isEdited;
        result.dateEdited = later(result.dateEdited, secondary.dateEdited);
    }
    appendMissing(result.reactions, secondary.reactions);
    appendMissing(result.mergedIDs, secondary.mergedIDs);
    return result;
}

Message fillGaps(const Message& combined, const Message& secondary) {
    Message result = combined;
    // Values already present are kept, even where the secondary's differ.
    if (!result.guid) result.guid = secondary.guid;
    if (!result.dateRead) result.dateRead = secondary.dateRead;
    if (!result.dateDelivered) result.dateDelivered = secondary.dateDelivered;
    if (!result.replyToGUID) result.replyToGUID = secondary.replyToGUID;
    if (!result.sender.displayName) result.sender.displayName = secondary.sender.displayName;
    if (result.attachments.empty()) {
        result.attachments = secondary.attachments;
        return result;
    }
    for (auto& attachment : result.attachments) {
        // An attachment with its own file is left alone; the others take the file of the first
        // attachment of the same name that has one.
        if (attachment.localURL) continue;
        const std::string name = textKey(attachment.filename);
        const auto other = std::find_if(
            secondary.attachments.begin(), secondary.attachments.end(), [&](const Attachment& o) {
                return o.localURL && textKey(o.filename) == name;
            });
        if (other == secondary.attachments.end()) continue;
        attachment.localURL = other->localURL;
        if (!attachment.byteCount) attachment.byteCount = other->byteCount;
        if (!attachment.mimeType) attachment.mimeType = other->mimeType;
    }
    return result;
}

void addEarlierVersion(Message& message, const MessageVersion& version) {
    if (version.text.empty()) return;
    const std::string key = textKey(version.text);
    if (key == textKey(message.text)) return;
    for (auto& existing : message.previousVersions) {
        if (textKey(existing.text) != key) continue;
        // A date already known is not replaced.
        if (!existing.date) existing.date = version.date;
        return;
    }
    message.previousVersions.push_back(version);
    // Versions without a date come first, and those with equal dates keep the order in which they
    // were added.
    std::stable_sort(message.previousVersions.begin(),
                     message.previousVersions.end(),
                     [](const MessageVersion& a, const MessageVersion& b) {
                         return MergeSupport::optionalDateBefore(a.date, b.date);
                     });
}

std::string chatIdentifierTail(std::string_view text) {
    constexpr char unitSeparator = '\x1f';
    std::string_view tail = text;
    // Leading separators are skipped, so the cut falls after the first real piece. With nothing
    // behind the cut, the piece before it is used; a text of separators alone stays whole.
    const auto start = tail.find_first_not_of(unitSeparator);
    if (start != std::string_view::npos) {
        std::string_view rest = tail.substr(start);
        const auto cut = rest.find(unitSeparator);
        tail = rest.substr(0, cut);
        if (cut != std::string_view::npos && cut + 1 < rest.size()) tail = rest.substr(cut + 1);
    }
    std::string_view last;
    std::size_t begin = 0;
    while (begin <= tail.size()) {
        const auto end = std::min(tail.find(';', begin), tail.size());
        // Empty pieces are passed over: "a;b;c" gives "c" and "a;b;" gives "b". If all pieces are
        // empty, the whole tail is returned.
        if (end > begin) last = tail.substr(begin, end - begin);
        begin = end + 1;
    }
    return std::string(last.empty() ? tail : last);
}
}  // namespace pelliton::MessageMerger
