/*
 * Chained setters change one held message and hand back the builder; build() then copies it and
 * derives the evidence key from the GUID and id held at that moment. The implicit conversion lets
 * a builder stand where a message is expected, as in the nested lists the merge tests pass.
 */
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "messages/records/Message.h"

// A message builder for the merge tests: every field a test does not name keeps its default.
namespace pelliton::testing {
class MessageBuilder {
public:
    explicit MessageBuilder(std::string id, Date date = 0) {
        m_message.id = id;
        m_message.date = date;
        // The move comes last because m_message.id is copied from the same string above.
        m_message.mergedIDs = {std::move(id)};
        m_message.sender = Participant{.handle = "+12025550123"};
    }
    MessageBuilder& guid(std::optional<std::string> value) {
        m_message.guid = std::move(value);
        return *this;
    }
    MessageBuilder& text(std::string value) {
        m_message.text = std::move(value);
        return *this;
    }
    MessageBuilder& sender(std::string handle, std::optional<std::string> name = {}) {
        // Replaces the whole participant, so calling this after fromMe() resets isMe to its
        // default while isFromMe stays true.
        m_message.sender = Participant{.handle = std::move(handle), .displayName = std::move(name)};
        return *this;
    }
    MessageBuilder& fromMe(std::string handle = "Me") {
        m_message.isFromMe = true;
        m_message.sender = Participant{.handle = std::move(handle), .displayName = {}, .isMe = true};
        return *this;
    }
    MessageBuilder& source(SourceKind kind) {
        m_message.source = kind;
        return *this;
    }
    template <typename Change>
    MessageBuilder& with(Change change) {
        change(m_message);
        return *this;
    }
    Message build() const {
        Message message = m_message;
        message.evidenceID = Message::evidenceKey(message.guid, message.id);
        return message;
    }
    operator Message() const { return build(); }  // NOLINT: builders read as messages in lists

private:
    Message m_message;
};
}  // namespace pelliton::testing
