#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "messages/records/Conversation.h"
#include "messages/records/Message.h"
#include "messages/records/Participant.h"
#include "messages/records/RankedHandleIndex.h"
#include "messages/records/SourceInfo.h"
#include "platform/HashAll.h"

namespace pelliton {
/// The other people of a conversation, each once, and the canonical handles of the owner.
struct ParticipantList {
    std::vector<Participant> others{};      // as first met: participants, senders, event people
    std::vector<std::string> ownHandles{};  // phone numbers first

    ParticipantList() = default;
    ParticipantList(const Conversation& conversation, const std::vector<Message>& messages,
                    const std::vector<SourceInfo>& sources);

    static void recordName(std::string_view handle, std::string name, RankedHandleIndex<std::string>& index);
    static void recordFlag(std::string_view handle, bool flag, RankedHandleIndex<bool>& index);
    /// The name of the earliest recorded written form of the handle; none when nothing matches.
    [[nodiscard]] static std::optional<std::string> displayName(std::string_view handle,
                                                                const RankedHandleIndex<std::string>& index);
    /// The flag of the earliest recorded written form; none when nothing matches.
    [[nodiscard]] static std::optional<bool> lookUpFlag(std::string_view handle,
                                                        const RankedHandleIndex<bool>& index);

    friend bool operator==(const ParticipantList&, const ParticipantList&) = default;
};
}  // namespace pelliton

template <>
struct std::hash<pelliton::ParticipantList> {
    std::size_t operator()(const pelliton::ParticipantList& list) const noexcept {
        return platform::hashAll(list.others, list.ownHandles);
    }
};
