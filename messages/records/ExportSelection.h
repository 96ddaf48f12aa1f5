#pragma once

#include <set>
#include <string>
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
    /// The messages read from a record that looks damaged: shown, but their sender is listed as no
    /// participant.
    std::set<std::string> damagedMessageIDs{};
    /// The canonical handles of the members who had left the group, or been removed, before the
    /// first exported message and take no part in the export: listed as having left before it.
    std::set<std::string> membersLeftBefore{};
};
}  // namespace pelliton
