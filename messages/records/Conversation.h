#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "messages/records/ConversationEvent.h"
#include "messages/records/Date.h"
#include "messages/records/Participant.h"
#include "messages/records/SourceKind.h"

namespace pelliton {
/// One conversation of one source with the group events read for it. Identified by `id`.
struct Conversation {
    std::string id{};
    std::string title{};
    std::vector<Participant> participants{};
    bool isGroup = false;
    std::int64_t messageCount = 0;
    std::optional<Date> firstDate{};
    std::optional<Date> lastDate{};
    SourceKind source = SourceKind::macMessages;
    std::optional<std::string> chatIdentifier{};
    std::optional<std::string> groupID{};
    std::vector<ConversationEvent> events{};         // dated inside the period that was read
    std::vector<ConversationEvent> earlierEvents{};  // dated before it

    /// The events of both lists strictly before `cutoff`, each `id` once (the first copy wins,
    /// `earlierEvents` first), in date order; equal dates keep that order.
    [[nodiscard]] std::vector<ConversationEvent> eventsBefore(Date cutoff) const;
    /// The entries of `events` strictly after `date`, in list order.
    [[nodiscard]] std::vector<ConversationEvent> eventsAfter(Date date) const;

    friend bool operator==(const Conversation&, const Conversation&) = default;
};

[[nodiscard]] nlohmann::json writeValue(const Conversation& value);
[[nodiscard]] Conversation readValue(const nlohmann::json& json, Conversation*);
}  // namespace pelliton

template <>
struct std::hash<pelliton::Conversation> {
    std::size_t operator()(const pelliton::Conversation& conversation) const noexcept;
};
