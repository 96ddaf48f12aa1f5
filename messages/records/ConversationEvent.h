/*
 * Holds one group change as plain data, with the sentence, text, JSON and hash operations built on
 * it. Which optional fields matter depends on the kind, and the types do not tie them together, so
 * code reading them must allow for absence.
 */
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "messages/records/Date.h"
#include "messages/records/Participant.h"
#include "messages/records/SourceKind.h"
#include "platform/Enum.h"
#include "platform/HashAll.h"

namespace pelliton {
/// One change to a group conversation. Identified by `id`.
struct ConversationEvent {
    // A new kind needs an entry in allCases below and a case in both rawValue and description.
    enum class Kind { renamed, memberAdded, memberRemoved, memberLeft, photoChanged };

    std::string id{};
    std::optional<std::string> guid{};
    Date date = 0;
    Kind kind = Kind::renamed;
    std::optional<Participant> actor{};   // who made the change
    std::optional<Participant> target{};  // the member added, removed or leaving
    // Used by a rename only; when missing or empty, the event reads as the name being removed.
    std::optional<std::string> newTitle{};
    SourceKind source = SourceKind::macMessages;

    /// The sentence that exhibits show for the event, such as "Alice added Bob".
    [[nodiscard]] std::string description() const;

    // Compares all fields, not the identifier alone: two copies with one id but different dates
    // are unequal.
    friend bool operator==(const ConversationEvent&, const ConversationEvent&) = default;
};

[[nodiscard]] std::string_view rawValue(ConversationEvent::Kind kind);
[[nodiscard]] nlohmann::json writeValue(const ConversationEvent& value);
[[nodiscard]] ConversationEvent readValue(const nlohmann::json& json, ConversationEvent*);
}  // namespace pelliton

template <>
inline constexpr std::array platform::allCases<pelliton::ConversationEvent::Kind>{
    pelliton::ConversationEvent::Kind::renamed,
    pelliton::ConversationEvent::Kind::memberAdded,
    pelliton::ConversationEvent::Kind::memberRemoved,
    pelliton::ConversationEvent::Kind::memberLeft,
    pelliton::ConversationEvent::Kind::photoChanged};

template <>
struct std::hash<pelliton::ConversationEvent> {
    // Takes in the same eight fields as the comparison; hashing something that equality ignored
    // would break unordered containers.
    std::size_t operator()(const pelliton::ConversationEvent& event) const noexcept {
        return platform::hashAll(event.id,
                                 event.guid,
                                 event.date,
                                 event.kind,
                                 event.actor,
                                 event.target,
                                 event.newTitle,
                                 event.source);
    }
};
