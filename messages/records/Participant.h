#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "platform/HashAll.h"

namespace pelliton {
/// One person in a conversation, message, event or call.
struct Participant {
    std::string handle{};  // as the source stores it, not canonicalised; may be empty
    std::optional<std::string> displayName{};
    bool isMe = false;

    /// "Me", "Me (handle)" for the owner; "name (handle)" or the handle for anyone else.
    [[nodiscard]] std::string label() const;
    /// The name used in sentences about group events; none for no participant, or for one with
    /// neither a display name nor a handle.
    [[nodiscard]] static std::optional<std::string> shortLabel(const std::optional<Participant>& participant);

    friend bool operator==(const Participant&, const Participant&) = default;
};

[[nodiscard]] nlohmann::json writeValue(const Participant& value);
[[nodiscard]] Participant readValue(const nlohmann::json& json, Participant*);
}  // namespace pelliton

template <>
struct std::hash<pelliton::Participant> {
    std::size_t operator()(const pelliton::Participant& participant) const noexcept {
        return platform::hashAll(participant.handle, participant.displayName, participant.isMe);
    }
};
