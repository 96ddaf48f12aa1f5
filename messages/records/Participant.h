#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/Enum.h"
#include "platform/HashAll.h"

namespace pelliton {
/// One person in a conversation, message, event or call.
struct Participant {
    /// The keys of the keyed form, one per field, in field order.
    enum class CodingKeys { handle, displayName, isMe };

    std::string handle{};  // as the source stores it, not canonicalised; may be empty
    std::optional<std::string> displayName{};
    bool isMe = false;

    /// "Me", "Me (handle)" for the owner; "name (handle)" or the handle for anyone else.
    [[nodiscard]] std::string label() const;
    /// The name used in sentences about group events; none for no participant, or for one with
    /// neither a display name nor a handle that shows anything.
    [[nodiscard]] static std::optional<std::string> shortLabel(const std::optional<Participant>& participant);
    /// The name an exhibit shows for someone other than the owner: the display name, else the
    /// handle, else "Unknown"; a blank text (`RecordTexts::isBlank`) counts as none.
    [[nodiscard]] std::string_view shownName() const;
    /// Whether there is a display name that shows something.
    [[nodiscard]] bool hasShownDisplayName() const;

    friend bool operator==(const Participant&, const Participant&) = default;
};

/// The shown names of `people` joined by ", ", as a conversation without a name of its own is
/// titled. One name given to two handles (one contact's phone and e-mail) is named once.
[[nodiscard]] std::string joinedShownNames(const std::vector<Participant>& people);

[[nodiscard]] nlohmann::json writeValue(const Participant& value);
[[nodiscard]] Participant readValue(const nlohmann::json& json, Participant*);
[[nodiscard]] std::string_view rawValue(Participant::CodingKeys key);
}  // namespace pelliton

template <>
inline constexpr std::array platform::allCases<pelliton::Participant::CodingKeys>{
    pelliton::Participant::CodingKeys::handle,
    pelliton::Participant::CodingKeys::displayName,
    pelliton::Participant::CodingKeys::isMe};

template <>
struct std::hash<pelliton::Participant> {
    std::size_t operator()(const pelliton::Participant& participant) const noexcept {
        return platform::hashAll(participant.handle, participant.displayName, participant.isMe);
    }
};
