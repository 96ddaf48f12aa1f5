#pragma once

#include <string>
#include <vector>

#include "messages/records/Conversation.h"
#include "platform/HashAll.h"

namespace pelliton {
/// One conversation of the library: the chats of one or more sources that hold the same conversation.
struct LibraryConversation {
    std::string id{};                      // the library-wide identifier, also the conversation's `id`
    Conversation conversation{};           // the merged record: title, participants, count, dates
    std::vector<std::string> sourceIDs{};  // entry IDs of the sources holding its chats, first seen first
    friend bool operator==(const LibraryConversation&, const LibraryConversation&) = default;
};
}  // namespace pelliton

template <>
struct std::hash<pelliton::LibraryConversation> {
    std::size_t operator()(const pelliton::LibraryConversation& value) const noexcept {
        return platform::hashAll(value.id, value.conversation, value.sourceIDs);
    }
};
