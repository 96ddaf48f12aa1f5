#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "messages/records/Conversation.h"
#include "messages/records/Date.h"
#include "messages/records/Message.h"
#include "messages/records/SourceInfo.h"

namespace pelliton {
/// A source of messages as the rest of the library reads one: what it is, its conversations and
/// the messages of one of its chats.
class MessageSource {
public:
    virtual ~MessageSource() = default;

    [[nodiscard]] virtual const SourceInfo& info() const = 0;
    /// Throws when the conversation list cannot be read.
    [[nodiscard]] virtual std::vector<Conversation> conversations() = 0;
    /// The messages of the chat with that ID between `start` and `end` (both included, either open).
    [[nodiscard]] virtual std::vector<Message> messages(std::string_view chatID, std::optional<Date> start,
                                                        std::optional<Date> end) = 0;
    /// Further records of the source beside its messages; no source has any yet.
    [[nodiscard]] virtual std::vector<std::string> otherRecords() = 0;

protected:
    MessageSource() = default;
    MessageSource(const MessageSource&) = default;
    MessageSource& operator=(const MessageSource&) = default;
};
}  // namespace pelliton
