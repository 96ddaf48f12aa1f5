#pragma once

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "messages/records/Message.h"

namespace pelliton {
/// The picked messages with their neighbours as context, and every run of left-out messages
/// as an omitted segment, so every output marks where and how many messages are missing.
struct Excerpt {
    /// A run of shown messages, or a count (at least 1) of consecutive messages left out.
    struct Segment {
        enum class Kind { messages, omitted };
        Kind kind = Kind::messages;
        std::vector<Message> messages{};  // `messages` only
        std::int64_t count = 0;           // `omitted` only

        [[nodiscard]] static Segment shown(std::vector<Message> messages) {
            return {Kind::messages, std::move(messages), 0};
        }
        [[nodiscard]] static Segment omitted(std::int64_t count) { return {Kind::omitted, {}, count}; }
        friend bool operator==(const Segment&, const Segment&) = default;
    };

    std::vector<Segment> segments{};  // the two kinds alternate; none is empty
    std::unordered_set<std::string> pickedIDs{};

    /// A negative context counts as 0; any context at or above the message count shows all.
    [[nodiscard]] static Excerpt build(const std::vector<Message>& messages,
                                       const std::unordered_set<std::string>& picked, std::int64_t context);
    /// Every shown message, in order.
    [[nodiscard]] std::vector<Message> messages() const;
    [[nodiscard]] std::int64_t omittedCount() const;

    friend bool operator==(const Excerpt&, const Excerpt&) = default;
};
}  // namespace pelliton
