#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "messages/library/LibraryError.h"
#include "messages/merge/ConversationSource.h"
#include "messages/merge/MergedMessages.h"
#include "messages/records/Call.h"
#include "messages/records/Conversation.h"
#include "messages/records/ConversationEvent.h"
#include "messages/sources/HandleIdentity.h"

/// Reading one library conversation from its member chats, and its calls from the call histories.
namespace pelliton::LibraryReading {
/// A member chat handed to a read: the opened source and the chat's id in it.
struct MemberChat {
    ConversationSource* source = nullptr;
    std::string chatID{};
};

/// One conversation read from all of its member chats.
struct ConversationRead {
    MergedMessages merged{};
    std::vector<std::string> notes{};                // what was not read or not shown, source by source
    std::vector<ConversationEvent> events{};         // inside the range, by date
    std::vector<ConversationEvent> earlierEvents{};  // before the range, by date
};

/// The calls of a one-to-one conversation from every source's call history.
struct CallsRead {
    std::vector<Call> calls{};  // copies removed, by date
    std::vector<std::string> notes{};
    std::vector<LibraryError> failures{};  // one per source whose history failed
    std::int64_t readableSources = 0;
};

/// Reads each member chat in order (cancellation tested before each), merges the copies of its
/// messages and group events, and writes the reading notes. A range gives what the whole
/// conversation cut to it by the merged messages' dates gives: the other member chats' copies of
/// the messages read come too, found by GUID whatever their dates. Throws `platform::Cancelled`
/// or the first member chat's error; there is no partial result.
[[nodiscard]] ConversationRead readConversation(const std::vector<MemberChat>& members,
                                                std::optional<Date> start, std::optional<Date> end);

/// The group events of several chats, each once (the earliest list's copy wins), by date.
[[nodiscard]] std::vector<ConversationEvent> mergeEvents(
    const std::vector<std::vector<ConversationEvent>>& lists);

/// The calls with the conversation's one other person; nothing for a group. A source whose call
/// history fails adds its error (mapped by `LibraryError::from`) and a note; `platform::Cancelled`
/// passes through unchanged.
/// `region` stands in for the current locale.
[[nodiscard]] CallsRead readCalls(const std::vector<ConversationSource*>& sources,
                                  const Conversation& conversation, std::optional<Date> start,
                                  std::optional<Date> end,
                                  const std::optional<std::string>& region = HandleIdentity::localeRegion());
}  // namespace pelliton::LibraryReading
