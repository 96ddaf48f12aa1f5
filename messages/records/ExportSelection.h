#pragma once

#include <vector>

#include "messages/records/Call.h"
#include "messages/records/Conversation.h"
#include "messages/records/Message.h"

namespace pelliton {
/// The conversation, messages and calls that one exhibit shows.
struct ExportSelection {
    Conversation conversation{};
    std::vector<Message> messages{};
    std::vector<Call> calls{};
};
}  // namespace pelliton
