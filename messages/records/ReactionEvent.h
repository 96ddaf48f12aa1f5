#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "messages/records/Date.h"
#include "platform/HashAll.h"

namespace pelliton {
/// One addition or removal of a reaction (tapback, emoji or sticker) aimed at a message.
struct ReactionEvent {
    /// The constructor's inputs, in field order.
    struct Fields {
        std::optional<std::string> guid{};
        std::optional<Date> date{};
        std::string actorHandle{};
        std::optional<std::string> actorName{};
        bool isFromMe = false;
        std::int64_t kind = 0;
        std::int64_t part = 0;
        std::optional<std::string> emoji{};
        bool isRemoval = false;
    };

    struct Active;

    static constexpr std::int64_t maxPart = 10'000;
    /// The actor key of the owner: U+0000 followed by "me", which no canonical handle can be.
    static constexpr std::string_view ownerActorKey{"\0me", 3};

    ReactionEvent() = default;
    /// Keeps `part` within 0 to `maxPart` (see `clampedPart`); assignment does not.
    explicit ReactionEvent(Fields fields);

    std::optional<std::string> guid{};
    std::optional<Date> date{};
    std::string actorHandle{};  // empty for the owner and when the source names nobody
    std::optional<std::string> actorName{};
    bool isFromMe = false;
    std::int64_t kind = 0;  // the reaction code: 2000 to 2006 tapbacks, 2007 a sticker
    std::int64_t part = 0;  // 0 for the first part of the target message
    std::optional<std::string> emoji{};
    bool isRemoval = false;

    /// "Loved", "Liked", …, "Reacted " + emoji, "Sticker"; "Reacted" for any other code.
    [[nodiscard]] static std::string kindLabel(std::int64_t kind, const std::optional<std::string>& emoji);
    /// The value when it lies within 0 to `maxPart`, else 0.
    [[nodiscard]] static std::int64_t clampedPart(std::int64_t part);
    /// U+0000 "me" for the owner, else the canonical form of the actor's handle.
    [[nodiscard]] static std::string actorKey(const ReactionEvent& event);
    /// The reactions still in force after replaying the events in date order, in the order they
    /// were added.
    [[nodiscard]] static std::vector<Active> replay(const std::vector<ReactionEvent>& events);
    /// The texts of the reactions in force, people named from the events themselves.
    [[nodiscard]] static std::vector<std::string> reactionTexts(const std::vector<ReactionEvent>& events);
    /// As `reactionTexts`, but a name in `names` (keyed by canonical handle) wins.
    [[nodiscard]] static std::vector<std::string> activeSummary(
        const std::vector<ReactionEvent>& events, const std::unordered_map<std::string, std::string>& names);
    /// As `reactionTexts`, with names from `name` instead of the events' own names.
    [[nodiscard]] static std::vector<std::string> summary(
        const std::vector<ReactionEvent>& events,
        const std::function<std::optional<std::string>(const ReactionEvent&)>& name);

    friend bool operator==(const ReactionEvent&, const ReactionEvent&) = default;
};

/// A reaction in force during the replay: the event that added it and its actor key.
struct ReactionEvent::Active {
    ReactionEvent event;
    std::string actor{};
};

[[nodiscard]] nlohmann::json writeValue(const ReactionEvent& value);
[[nodiscard]] ReactionEvent readValue(const nlohmann::json& json, ReactionEvent*);
}  // namespace pelliton

template <>
struct std::hash<pelliton::ReactionEvent> {
    std::size_t operator()(const pelliton::ReactionEvent& event) const noexcept {
        return platform::hashAll(event.guid,
                                 event.date,
                                 event.actorHandle,
                                 event.actorName,
                                 event.isFromMe,
                                 event.kind,
                                 event.part,
                                 event.emoji,
                                 event.isRemoval);
    }
};
