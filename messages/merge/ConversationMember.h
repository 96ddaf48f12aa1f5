#pragma once

#include <string>

#include "platform/HashAll.h"

namespace pelliton {
/// One member chat of a library conversation: the opened source holding it and the chat's id there.
struct ConversationMember {
    std::string entryID{};
    std::string chatID{};
    friend bool operator==(const ConversationMember&, const ConversationMember&) = default;
};
}  // namespace pelliton

template <>
struct std::hash<pelliton::ConversationMember> {
    std::size_t operator()(const pelliton::ConversationMember& member) const noexcept {
        return platform::hashAll(member.entryID, member.chatID);
    }
};
