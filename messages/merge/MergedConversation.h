#pragma once

#include <optional>
#include <vector>

#include "messages/records/Conversation.h"
#include "messages/records/Date.h"
#include "messages/records/SourceKind.h"
#include "platform/HashAll.h"

namespace pelliton {
/// The conversations of several sources that are one conversation, as the older interface groups them.
struct MergedConversation {
    Conversation primary{};               // the group's first conversation in input order
    std::vector<Conversation> members{};  // every conversation of the group, primary first
    std::optional<Date> firstDate{};
    std::optional<Date> lastDate{};

    /// The kind of each member's source, each once, in member order.
    [[nodiscard]] std::vector<SourceKind> sources() const;
    friend bool operator==(const MergedConversation&, const MergedConversation&) = default;
};
}  // namespace pelliton

template <>
struct std::hash<pelliton::MergedConversation> {
    std::size_t operator()(const pelliton::MergedConversation& value) const noexcept {
        return platform::hashAll(value.primary, value.members, value.firstDate, value.lastDate);
    }
};
