/*
 * Groups the conversations of several sources and supplies the handle comparison this needs. The
 * handles of all other participants are first mapped to keys together, so that a national number
 * can take the key of an international one seen in another conversation. Each conversation then
 * gets a set of strings as its key, and those with equal sets join the group that the first of
 * them opened. Dates widen as members join, while the primary stays the first conversation.
 */
#include "messages/merge/MessageMerger.h"

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "messages/merge/ExportHandleNormalizer.h"
#include "messages/merge/MergeSupport.h"
#include "messages/sources/HandleIdentity.h"

namespace pelliton {
namespace {
std::optional<Date> earlier(const std::optional<Date>& a, const std::optional<Date>& b) {
    if (!a) return b;
    if (!b) return a;
    // On equal dates the first argument stays.
    return MergeSupport::dateBefore(*b, *a) ? b : a;
}

std::optional<Date> later(const std::optional<Date>& a, const std::optional<Date>& b) {
    if (!a) return b;
    if (!b) return a;
    return MergeSupport::dateBefore(*a, *b) ? b : a;
}
}  // namespace

std::vector<SourceKind> MergedConversation::sources() const {
    std::vector<SourceKind> kinds;
    for (const auto& member : members) {
        if (std::find(kinds.begin(), kinds.end(), member.source) == kinds.end())
            kinds.push_back(member.source);
    }
    return kinds;
}

std::string ExportHandleNormalizer::matchKey(std::string_view handle) {
    return HandleIdentity::canonical(handle);
}

std::string ExportHandleNormalizer::normalize(std::string_view handle) { return matchKey(handle); }

// Canonically equal texts match at once; the handle rules are asked only when they differ.
bool ExportHandleNormalizer::keysMatch(std::string_view a, std::string_view b) {
    return MergeSupport::textKey(a) == MergeSupport::textKey(b) || matches(a, b);
}

bool ExportHandleNormalizer::matches(std::string_view a, std::string_view b) {
    return HandleIdentity::sameHandle(a, b, std::nullopt);
}

// Maps each distinct handle to its key. A national number takes an international key only if
// exactly one of the given numbers matches it; with two matches, say the same digits under two
// country codes, it keeps its own key rather than pick one.
std::unordered_map<std::string, std::string> ExportHandleNormalizer::canonicalKeys(
    const std::vector<std::string>& handles) {
    std::unordered_map<std::string, std::string> keys;
    for (const auto& handle : handles) {
        if (!keys.contains(handle)) keys.emplace(handle, HandleIdentity::canonical(handle));
    }
    // International keys filed under their candidate keys, so a national number meets only the
    // numbers that can be the same person instead of every one of them.
    std::unordered_map<std::string, std::vector<std::string>> international;
    std::unordered_set<std::string> filed;
    for (const auto& [handle, key] : keys) {
        // Several handles can share one key, which is filed once.
        if (!key.starts_with('+') || !filed.insert(key).second) continue;
        for (auto& candidate : HandleIdentity::candidateKeys(key))
            international[std::move(candidate)].push_back(key);
    }
    std::unordered_map<std::string, std::string> result;
    for (const auto& [handle, key] : keys) {
        // International numbers and addresses with "@" stand as they are; what follows is for the
        // remaining keys.
        if (key.starts_with('+') || key.find('@') != std::string::npos) {
            result.emplace(handle, key);
            continue;
        }
        // A set, because the same number can be found under several candidate keys and must count
        // once for the size test below.
        std::set<std::string> matching;
        for (const auto& candidate : HandleIdentity::candidateKeys(key)) {
            const auto found = international.find(candidate);
            if (found == international.end()) continue;
            for (const auto& number : found->second) {
                if (keysMatch(number, key)) matching.insert(number);
            }
        }
        result.emplace(handle, matching.size() == 1 ? *matching.begin() : key);
    }
    return result;
}

std::vector<MergedConversation> MessageMerger::mergeConversations(
    const std::vector<Conversation>& conversations) {
    std::vector<std::string> others;
    for (const auto& conversation : conversations) {
        for (const auto& participant : conversation.participants) {
            if (!participant.isMe) others.push_back(participant.handle);
        }
    }
    const auto keys = ExportHandleNormalizer::canonicalKeys(others);
    std::map<std::set<std::string>, std::size_t> groups;
    std::vector<MergedConversation> result;
    for (const auto& conversation : conversations) {
        // A set makes the order and repetition of participants irrelevant: A, B and B, A, A give
        // the same key, while A alone gives another.
        std::set<std::string> key;
        if (conversation.isGroup) {
            const bool hasIdentifier = conversation.chatIdentifier && !conversation.chatIdentifier->empty();
            // The prefix keeps group keys apart from the handle keys and the "id:" keys below. A
            // missing or empty identifier is replaced by the tail of the conversation's id, so it
            // can still meet a copy that has the identifier.
            key.insert("group:" + MergeSupport::textKey(hasIdentifier ? *conversation.chatIdentifier
                                                                      : chatIdentifierTail(conversation.id)));
        } else {
            for (const auto& participant : conversation.participants) {
                if (participant.isMe) continue;
                const auto found = keys.find(participant.handle);
                key.insert(found != keys.end() ? found->second
                                               : HandleIdentity::canonical(participant.handle));
            }
            // Without another participant there is nothing to compare, so only conversations with
            // the same id meet.
            if (key.empty()) key.insert("id:" + MergeSupport::textKey(conversation.id));
        }
        if (const auto found = groups.find(key); found != groups.end()) {
            MergedConversation& merged = result[found->second];
            merged.members.push_back(conversation);
            // Members dated 10 to 20 and 5 to 15 give a group from 5 to 20.
            merged.firstDate = earlier(merged.firstDate, conversation.firstDate);
            merged.lastDate = later(merged.lastDate, conversation.lastDate);
            continue;
        }
        // Stores an index, not a pointer, as the result may reallocate while it grows. It must be
        // taken before the push.
        groups.emplace(std::move(key), result.size());
        result.push_back(
            MergedConversation{conversation, {conversation}, conversation.firstDate, conversation.lastDate});
    }
    return result;
}
}  // namespace pelliton
