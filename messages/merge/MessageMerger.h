#pragma once

#include <vector>

#include "messages/merge/MergedConversation.h"
#include "messages/merge/MergedMessages.h"
#include "messages/records/Conversation.h"
#include "messages/records/Message.h"
#include "messages/records/MessageVersion.h"

/// The older public merge interface for exhibit applications. Its rules differ on purpose from
/// the library's own cross-source merge: copies of one list may merge, and the richer copy leads.
namespace pelliton::MessageMerger {
/// The largest date difference, in seconds, that the content match accepts (2.0 itself matches).
inline constexpr double fallbackWindow = 2.0;

/// One chronological list in which every message occurs once; never throws.
[[nodiscard]] MergedMessages merge(const std::vector<std::vector<Message>>& lists);

/// The conversations of several sources grouped: group chats by chat identifier, others by the
/// keys of their other participants, the rest by id. In order of each group's first conversation.
[[nodiscard]] std::vector<MergedConversation> mergeConversations(
    const std::vector<Conversation>& conversations);

/// 10 per attachment with a local file, 2 for a read date, 1 each for a delivery date, an edit
/// date, a GUID and a sender name, plus one per reaction text.
[[nodiscard]] int richness(const Message& message);
/// The primary copy with the secondary's text, earlier versions, unsent and edit state folded in.
[[nodiscard]] Message combineCopies(const Message& primary, const Message& secondary);
/// The combined copy's missing values taken from the secondary copy.
[[nodiscard]] Message fillGaps(const Message& combined, const Message& secondary);
/// Adds an earlier text unless empty, the current text, or known (then only a missing date is set).
void addEarlierVersion(Message& message, const MessageVersion& version);
/// The chat identifier's last piece: after one U+001F cut, the last ";"-separated piece.
[[nodiscard]] std::string chatIdentifierTail(std::string_view text);
}  // namespace pelliton::MessageMerger
