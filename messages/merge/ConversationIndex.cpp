/*
 * Builds one list of conversations from the chats of several sources, joining chats that share an
 * identity key. The chats are first collected into a vector that stays fixed from then on, because
 * the name lookup, the canonicalizer and the groups are all derived from it and groups refer to
 * chats by position. Each group is then merged into one conversation around its best-named chat,
 * gets a distinct id and is sorted by latest date. The order of the sources carries through: it
 * decides chat numbers, the first chat of a group and who gets an unsuffixed id.
 */
#include "messages/merge/ConversationIndex.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "messages/merge/MergeSupport.h"
#include "messages/records/RankedHandleIndex.h"
#include "messages/records/RecordTexts.h"
#include "messages/sources/HandleIdentityCanonicalizer.h"
#include "platform/Cancellation.h"

namespace pelliton {
namespace {
using MergeSupport::textKey;

// A chat as its source listed it, with the member record that leads back to it. Its position in
// the collected vector is the chat number used for grouping.
struct Chat {
    Conversation conversation;
    ConversationMember member;
};

// The fallback key of a chat that has nothing to be joined by. The entry ID keeps equal chat ids
// of two sources apart: entry "mac" and chat "x;y" give "chat:mac:x;y".
std::string chatKey(const ConversationMember& member) {
    return "chat:" + member.entryID + ":" + member.chatID;
}

// An empty text counts as missing; otherwise all chats with an empty identifier would share one
// key and be joined.
bool isSet(const std::optional<std::string>& text) { return text.has_value() && !text->empty(); }

// 1. The chats with at least one message, and every source's problems.
std::vector<Chat> collectChats(const std::vector<ConversationSource*>& sources, ConversationIndex& index) {
    std::vector<Chat> chats;
    for (ConversationSource* source : sources) {
        // Taken before the chats are read, so that a source whose list then fails still reports
        // its warnings, ahead of the read error.
        for (auto& warning : source->warnings()) index.problems.push_back(std::move(warning));
        std::vector<Conversation> listed;
        try {
            listed = source->conversations();
        } catch (const platform::Cancelled&) {
            // Caught ahead of the general handler, so that a cancellation ends the whole build and
            // is not recorded as an unreadable source.
            throw;
        } catch (const std::exception& error) {
            const LibraryError problem = LibraryError::from(error, source->hasBackup());
            index.problems.push_back(problem);
            // The same problem is kept twice: in the list for reporting, and here by entry ID so
            // that the failed source can be looked up. The loop then goes on with the next source.
            index.unreadSources.emplace(source->entryID(), problem);
            continue;
        }
        for (auto& conversation : listed) {
            // A chat without messages is dropped here, so it neither joins groups nor lends its
            // participants' names.
            if (conversation.messageCount < 1) continue;
            // Copies the chat id before the next line moves the conversation away; the two lines
            // must stay in this order.
            ConversationMember member{source->entryID(), conversation.id};
            chats.push_back(Chat{std::move(conversation), std::move(member)});
        }
    }
    return chats;
}

/// The names any chat or source gives a handle: those of the chats' people first, then any
/// source's address book (one that knows two names for the handle names nobody).
class NamesRead {
public:
    NamesRead(const std::vector<Chat>& chats, const std::vector<ConversationSource*>& sources)
        : m_sources(sources) {
        // Former members are recorded too, since the whole participant list is read. The owner and
        // names that show nothing are left out.
        for (const Chat& chat : chats) {
            for (const auto& participant : chat.conversation.participants) {
                if (!participant.isMe && participant.hasShownDisplayName())
                    m_names.record(participant.handle, *participant.displayName);
            }
        }
    }
    [[nodiscard]] std::optional<std::string> nameOf(const std::string& handle) const {
        if (auto name = m_names.lookUp(handle)) return name;
        // An ambiguous source is passed over, not final: if the first address book gives two names
        // for a handle and the second gives one, the second's name is returned.
        for (ConversationSource* source : m_sources) {
            if (!source->hasContactNames()) continue;
            if (auto found = source->contactNames(handle); found.size() == 1) return std::move(found.front());
        }
        return std::nullopt;
    }

private:
    RankedHandleIndex<std::string> m_names;
    // A reference, so the vector given to the constructor must outlive this object. The chats are
    // read in the constructor alone and are not kept.
    const std::vector<ConversationSource*>& m_sources;
};

// 2. The canonicalizer of every other participant, under the calling code of the first source
// whose owner handle is international.
HandleIdentity::Canonicalizer makeCanonicalizer(const std::vector<ConversationSource*>& sources,
                                                const std::vector<Chat>& chats,
                                                const std::optional<std::string>& region) {
    // Takes the handles of current and former members from every collected chat, repeats included,
    // so that one canonicalizer serves the whole build.
    std::vector<std::string> handles;
    for (const Chat& chat : chats) {
        for (const auto& participant : chat.conversation.participants) {
            if (!participant.isMe) handles.push_back(participant.handle);
        }
    }
    return HandleIdentity::Canonicalizer(handles, ConversationIndex::defaultCallingCode(sources, region));
}

/// The key of a one-to-one chat's other person; none for a blank handle, which names nobody and
/// so never joins chats (as an empty group id never does).
std::optional<std::string> withKey(const Conversation& conversation,
                                   const HandleIdentity::Canonicalizer& canonicalizer) {
    // Counts the people before the owner entry. A chat with none or with several gets no key here,
    // even when it is not marked as a group.
    const auto others = ConversationIndex::currentOthers(conversation);
    if (others.size() != 1) return std::nullopt;
    const std::string handle = canonicalizer.canonicalize(others.front().handle);
    if (handle.empty()) return std::nullopt;
    // The prefix keeps this key apart from the group keys, which share one map with it in
    // groupChats.
    return "with:" + textKey(handle);
}

// 3. The keys under which a chat meets its copies and siblings.
std::vector<std::string> identityKeys(const Chat& chat, const HandleIdentity::Canonicalizer& canonicalizer) {
    const Conversation& conversation = chat.conversation;
    if (conversation.isGroup) {
        // An empty GUID tail names no chat: groups are never joined through it.
        std::vector<std::string> keys;
        // A group may have up to three keys, and sharing one of them is enough to be joined. The
        // prefixes keep a GUID tail from matching another chat's identifier that happens to have
        // the same text.
        if (const auto tail = ConversationIndex::guidTail(conversation.id); !tail.empty()) {
            keys.push_back("guid:" + textKey(tail));
        }
        if (isSet(conversation.chatIdentifier))
            keys.push_back("ident:" + textKey(*conversation.chatIdentifier));
        if (isSet(conversation.groupID)) keys.push_back("gid:" + textKey(*conversation.groupID));
        return keys;
    }
    if (auto key = withKey(conversation, canonicalizer)) return {std::move(*key)};
    // Without a usable other person the chat gets a key of its own and so stays alone.
    return {textKey(chatKey(chat.member))};
}

// 4. A disjoint-set union over chat numbers; the lowest number of a set is its root.
std::vector<std::vector<std::size_t>> groupChats(const std::vector<Chat>& chats,
                                                 const HandleIdentity::Canonicalizer& canonicalizer) {
    std::vector<std::size_t> parent(chats.size());
    for (std::size_t chat = 0; chat < chats.size(); ++chat) parent[chat] = chat;
    const auto root = [&](std::size_t x) {
        while (parent[x] != x) {
            // Shortens the path while walking it, by pointing the chat at its grandparent. Links
            // lead from a higher number to a lower one, so the walk ends.
            parent[x] = parent[parent[x]];
            x = parent[x];
        }
        return x;
    };
    // Maps a key to the first chat that had it; later chats with the key are joined to that chat's
    // set.
    std::unordered_map<std::string, std::size_t> firstChat;
    for (std::size_t chat = 0; chat < chats.size(); ++chat) {
        for (auto& key : identityKeys(chats[chat], canonicalizer)) {
            const auto [found, inserted] = firstChat.emplace(std::move(key), chat);
            if (inserted) continue;
            const std::size_t a = root(chat);
            const std::size_t b = root(found->second);
            // Joining is transitive. If chat 0 has key A, chat 1 has key B and chat 2 has both, A
            // links 2 to 0, then B links root 1 to root 0, and all three form one group.
            if (a != b) parent[std::max(a, b)] = std::min(a, b);
        }
    }
    std::vector<std::vector<std::size_t>> groups;
    std::unordered_map<std::size_t, std::size_t> groupOfRoot;
    for (std::size_t chat = 0; chat < chats.size(); ++chat) {
        // The current size is the position the new group will take, so the map entry must be made
        // before the group is appended. Walking the chats upwards puts a group's lowest chat
        // number first, which the id and the primary's tie-break rely on.
        const auto [found, inserted] = groupOfRoot.emplace(root(chat), groups.size());
        if (inserted) groups.emplace_back();
        groups[found->second].push_back(chat);
    }
    return groups;
}

std::size_t namedCount(const Conversation& conversation) {
    // Counts names that are present, even ones that show nothing, and includes the owner and
    // former members.
    return static_cast<std::size_t>(std::count_if(
        conversation.participants.begin(), conversation.participants.end(), [](const Participant& p) {
            return p.displayName.has_value();
        }));
}

Participant withName(const Participant& participant, const RankedHandleIndex<std::string>& names) {
    Participant result{.handle = participant.handle, .displayName = participant.displayName, .isMe = false};
    // A name the participant already carries stays, even an empty one; libraryConversation
    // replaces names that show nothing later.
    if (!result.displayName) result.displayName = names.lookUp(participant.handle);
    return result;
}

// The people already listed. A blank handle has no canonical form, so the index never matches
// it; the same text is still the same member, met again in the primary's second visit or in a
// copy of the chat from another source.
class Listed {
public:
    [[nodiscard]] bool contains(const std::string& handle) const {
        return m_index.lookUp(handle).has_value() || m_texts.contains(textKey(handle));
    }
    void add(const std::string& handle) {
        m_index.record(handle, true);
        m_texts.insert(textKey(handle));
    }

private:
    RankedHandleIndex<bool> m_index;
    std::unordered_set<std::string> m_texts;
};

// 5.8 Current members, then the owner, then former members, each person once.
std::vector<Participant> mergeParticipants(const std::vector<const Conversation*>& group,
                                           const Conversation& primary) {
    // Names from all chats of the group, gathered before anyone is listed, so that a person
    // unnamed in the primary can take the name a copy gives.
    RankedHandleIndex<std::string> names;
    for (const Conversation* chat : group) {
        for (const auto& participant : chat->participants) {
            if (!participant.isMe && participant.displayName)
                names.record(participant.handle, *participant.displayName);
        }
    }
    // The primary comes first so that its people and their order lead the list. Its second visit
    // as part of the group adds nobody, because Listed drops repeats.
    std::vector<const Conversation*> visits{&primary};
    visits.insert(visits.end(), group.begin(), group.end());
    Listed currentListed;
    Listed formerListed;
    std::vector<Participant> current;
    std::vector<Participant> former;
    for (const Conversation* chat : visits) {
        const auto others = ConversationIndex::currentOthers(*chat);
        for (const auto& participant : others) {
            if (currentListed.contains(participant.handle)) continue;
            current.push_back(withName(participant, names));
            currentListed.add(participant.handle);
        }
        // The current others are the front part of the list, so their count is the position of the
        // first owner entry. With participants P, owner, Q, the loop starts at 1, skips the owner
        // and lists Q as former. Without an owner entry it does not run.
        for (std::size_t index = others.size(); index < chat->participants.size(); ++index) {
            const Participant& participant = chat->participants[index];
            if (participant.isMe || formerListed.contains(participant.handle)) continue;
            former.push_back(withName(participant, names));
            formerListed.add(participant.handle);
        }
    }
    // Waits until all chats are visited, because someone who left one copy may still be current in
    // a later one; current membership wins.
    std::erase_if(former, [&](const Participant& p) { return currentListed.contains(p.handle); });
    std::optional<Participant> owner;
    for (const Conversation* chat : visits) {
        for (const auto& participant : chat->participants) {
            if (!owner && participant.isMe && !participant.handle.empty()) owner = participant;
        }
    }
    // No chat gives the owner a handle, so the primary's own entry is taken, with its empty
    // handle. If the primary has no owner entry, the merged list has none either.
    if (!owner) {
        const auto first = std::find_if(primary.participants.begin(),
                                        primary.participants.end(),
                                        [](const Participant& p) { return p.isMe; });
        if (first != primary.participants.end()) owner = *first;
    }
    std::vector<Participant> merged = std::move(current);
    // The owner's place matters: currentOthers takes everyone before this entry as current, so
    // joinedNames would be wrong if former members came first.
    if (owner)
        merged.push_back(
            Participant{.handle = owner->handle, .displayName = owner->displayName, .isMe = true});
    merged.insert(
        merged.end(), std::make_move_iterator(former.begin()), std::make_move_iterator(former.end()));
    return merged;
}

// A title that differs from the member names was given to the chat; one that shows nothing
// (spaces, zero-width characters) was not.
bool hasGivenTitle(const Conversation& conversation) {
    return !RecordTexts::isBlank(conversation.title) &&
           textKey(conversation.title) != textKey(ConversationIndex::joinedNames(conversation));
}

// 5.4
std::string mergedTitle(const std::vector<const Conversation*>& group, const Conversation& primary,
                        const Conversation& merged) {
    if (primary.isGroup) {
        // A title given to the primary wins; otherwise the first given title in group order is
        // used, so a name known to just one copy is not lost.
        if (hasGivenTitle(primary)) return primary.title;
        for (const Conversation* chat : group) {
            if (hasGivenTitle(*chat)) return chat->title;
        }
    }
    // A blank title is titled as one made from the member names.
    if (RecordTexts::isBlank(primary.title) ||
        textKey(primary.title) == textKey(ConversationIndex::joinedNames(primary))) {
        // Built from the merged participants, so it can show names the primary lacks. If there is
        // nobody to name, the primary's title stays, blank or not.
        std::string names = ConversationIndex::joinedNames(merged);
        return names.empty() ? primary.title : names;
    }
    // Reached only for a one-to-one chat whose title differs from its member names. A group has
    // returned by now, since a title that was not given is either blank or equal to those names.
    return primary.title;
}

// 5.2
std::string baseKey(const Chat& first, const HandleIdentity::Canonicalizer& canonicalizer) {
    const Conversation& conversation = first.conversation;
    if (conversation.isGroup) {
        // Prefers the chat identifier, then the group id, then the chat's own key. The GUID tail
        // joins groups but does not enter the id.
        if (isSet(conversation.chatIdentifier)) return textKey("group:" + *conversation.chatIdentifier);
        if (isSet(conversation.groupID)) return textKey("group:" + *conversation.groupID);
        return textKey(chatKey(first.member));
    }
    if (auto key = withKey(conversation, canonicalizer)) return std::move(*key);
    return textKey(chatKey(first.member));
}

// Ids handed out so far; a repeated base key takes the first free "#2", "#3", ….
class IDs {
public:
    std::string take(const std::string& base) {
        if (m_taken.insert(base).second) return base;
        // Starts at 2 on the first repeat and is kept between calls, so later repeats go on from
        // there without trying used numbers again.
        std::size_t& next = m_nextSuffix.try_emplace(base, 2).first->second;
        while (true) {
            std::string id = base + "#" + std::to_string(next++);
            // A suffixed id may already be taken as someone's base key. With "a" and "a#2" taken,
            // another "a" fails on "a#2" and gets "a#3".
            if (m_taken.insert(id).second) return id;
        }
    }

private:
    std::unordered_set<std::string> m_taken;
    std::unordered_map<std::string, std::size_t> m_nextSuffix;
};

LibraryConversation libraryConversation(const std::vector<Chat>& chats, const std::vector<std::size_t>& group,
                                        const HandleIdentity::Canonicalizer& canonicalizer,
                                        const NamesRead& names, IDs& ids,
                                        std::vector<ConversationMember>& members) {
    std::vector<const Conversation*> conversations;
    for (const std::size_t chat : group) conversations.push_back(&chats[chat].conversation);
    const Conversation* primary = conversations.front();
    for (const Conversation* chat : conversations) {
        // The comparison is strict, so the earliest chat wins a tie: with 1, 2 and 2 names, the
        // second chat becomes the primary.
        if (namedCount(*chat) > namedCount(*primary)) primary = chat;
    }
    // Fields not set below, such as whether it is a group, keep the primary's values.
    Conversation merged = *primary;
    merged.participants = mergeParticipants(conversations, *primary);
    // A person no chat of the group names gets the name another chat or source gives the handle:
    // a group only a phone holds is titled by the names the computer's address book gives.
    for (auto& participant : merged.participants) {
        // Applied after merging, so names from within the group come first and other chats or
        // address books just fill the gaps.
        if (participant.isMe || participant.hasShownDisplayName()) continue;
        if (auto name = names.nameOf(participant.handle)) participant.displayName = std::move(name);
    }
    // Must follow the naming above, because a title made from the member names reads the merged
    // participants.
    merged.title = mergedTitle(conversations, *primary, merged);
    // A vector rather than a map, so that sources keep the order in which the group's chats first
    // name them.
    std::vector<std::pair<std::string, std::int64_t>> countBySource;
    std::vector<std::string> sourceIDs;
    for (const std::size_t chat : group) {
        const Chat& member = chats[chat];
        members.push_back(member.member);
        const auto found = std::find_if(countBySource.begin(), countBySource.end(), [&](const auto& entry) {
            return entry.first == member.member.entryID;
        });
        if (found == countBySource.end()) {
            countBySource.emplace_back(member.member.entryID, member.conversation.messageCount);
            sourceIDs.push_back(member.member.entryID);
        } else {
            found->second += member.conversation.messageCount;
        }
    }
    // Clears the dates copied from the primary; the loop then finds the earliest first date and
    // the latest last date over the whole group, skipping missing ones.
    merged.firstDate.reset();
    merged.lastDate.reset();
    for (const std::size_t chat : group) {
        const auto& first = chats[chat].conversation.firstDate;
        const auto& last = chats[chat].conversation.lastDate;
        if (first && (!merged.firstDate || MergeSupport::dateBefore(*first, *merged.firstDate)))
            merged.firstDate = first;
        if (last && (!merged.lastDate || MergeSupport::dateBefore(*merged.lastDate, *last)))
            merged.lastDate = last;
    }
    // Chats of one source are added up, but across sources the largest sum is taken, because
    // copies in two sources would be counted twice. Sums of 10 + 5 in one source and 12 in another
    // give 15.
    merged.messageCount = 0;
    for (const auto& [entryID, count] : countBySource)
        merged.messageCount = std::max(merged.messageCount, count);
    // Uses the group's first chat, not the primary, so the id does not change when a different
    // copy has the most names.
    merged.id = ids.take(baseKey(chats[group.front()], canonicalizer));
    return LibraryConversation{merged.id, std::move(merged), std::move(sourceIDs)};
}

// A missing (or unreadable) last date sorts as the distant past.
double sortDate(const Conversation& conversation) {
    // NaN would compare false with everything and break the ordering std::sort requires. Negative
    // infinity equals itself, so undated conversations fall through to the title and id.
    if (!conversation.lastDate || std::isnan(*conversation.lastDate))
        return -std::numeric_limits<double>::infinity();
    return *conversation.lastDate;
}
}  // namespace

std::vector<Participant> ConversationIndex::currentOthers(const Conversation& conversation) {
    const auto owner = std::find_if(conversation.participants.begin(),
                                    conversation.participants.end(),
                                    [](const Participant& p) { return p.isMe; });
    return {conversation.participants.begin(), owner};
}

std::string ConversationIndex::joinedNames(const Conversation& conversation) {
    return joinedShownNames(currentOthers(conversation));
}

std::optional<std::string> ConversationIndex::defaultCallingCode(
    const std::vector<ConversationSource*>& sources, const std::optional<std::string>& region) {
    std::optional<std::string> owner;
    for (ConversationSource* source : sources) {
        const auto& handle = source->info().ownerHandle;
        // The test runs on the canonical form, but the handle is passed on as the source wrote it.
        // If no source qualifies, the owner stays empty and the region has to decide.
        if (handle && HandleIdentity::isInternational(HandleIdentity::canonical(*handle))) {
            owner = handle;
            break;
        }
    }
    return HandleIdentity::defaultCallingCode(owner, region);
}

std::string ConversationIndex::guidTail(std::string_view id) {
    const auto first = id.find(';');
    if (first == std::string_view::npos) return std::string(id);
    const auto second = id.find(';', first + 1);
    // "x;y;z" gives "z", while "x;y" and "w;x;y;z" come back whole. "x;y;" gives an empty tail,
    // which identityKeys skips.
    if (second == std::string_view::npos || id.find(';', second + 1) != std::string_view::npos)
        return std::string(id);
    return std::string(id.substr(second + 1));
}

ConversationIndex ConversationIndex::build(const std::vector<ConversationSource*>& sources,
                                           const std::optional<std::string>& region) {
    // 1. Collect the chats and the names they and the sources give. 2. Canonicalize handles. 3–4. Group
    // by shared keys.
    ConversationIndex index;
    const std::vector<Chat> chats = collectChats(sources, index);
    const NamesRead names(chats, sources);
    const HandleIdentity::Canonicalizer canonicalizer = makeCanonicalizer(sources, chats, region);
    // 5. One library conversation per group.
    IDs ids;
    for (const auto& group : groupChats(chats, canonicalizer)) {
        std::vector<ConversationMember> members;
        LibraryConversation conversation =
            libraryConversation(chats, group, canonicalizer, names, ids, members);
        // Reads the conversation's id, so it must come before the next line moves the
        // conversation. The ids from take are distinct, so no entry is dropped.
        index.members.emplace(conversation.id, std::move(members));
        index.conversations.push_back(std::move(conversation));
    }
    // 6. Latest first; then by title and id in code-point order of their canonical forms.
    std::vector<std::pair<std::string, std::string>> keys;
    // Positions are sorted instead of the conversations, so the precomputed keys stay matched by
    // position and text keys are not rebuilt for each comparison.
    std::vector<std::size_t> order(index.conversations.size());
    for (std::size_t position = 0; position < order.size(); ++position) {
        order[position] = position;
        keys.emplace_back(textKey(index.conversations[position].conversation.title),
                          textKey(index.conversations[position].id));
    }
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const double dateA = sortDate(index.conversations[a].conversation);
        const double dateB = sortDate(index.conversations[b].conversation);
        if (dateA != dateB) return dateA > dateB;
        return keys[a] < keys[b];
    });
    std::vector<LibraryConversation> sorted;
    sorted.reserve(order.size());
    // Each position occurs once in the order, so no conversation is moved from twice.
    for (const std::size_t position : order) sorted.push_back(std::move(index.conversations[position]));
    index.conversations = std::move(sorted);
    return index;
}
}  // namespace pelliton
