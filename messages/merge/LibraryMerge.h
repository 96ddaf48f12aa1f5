#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "messages/merge/MergedMessages.h"
#include "messages/records/Attachment.h"
#include "messages/records/Date.h"
#include "messages/records/Message.h"
#include "messages/records/MessageVersion.h"
#include "messages/records/ReactionEvent.h"

/// The cross-source merge that the library's own reading uses: the copies of one message that
/// several member chats hold become one message carrying the best value of every field.
namespace pelliton::LibraryMerge {
/// Merges the message lists of the member chats (one list per chat, in member order). A group of
/// copies never holds two copies from one list. Throws only `platform::Cancelled`, tested after
/// the first sort and at every thousandth item and group.
[[nodiscard]] MergedMessages merge(const std::vector<std::vector<Message>>& lists);
/// The same, moving the messages that have no other copy instead of copying them.
[[nodiscard]] MergedMessages merge(std::vector<std::vector<Message>>&& lists);
/// As `merge`, keeping only the merged messages dated between `start` and `end` (both included,
/// either open): a merged message has its primary copy's date, whatever the other copies' are.
[[nodiscard]] MergedMessages merge(std::vector<std::vector<Message>>&& lists, std::optional<Date> start,
                                   std::optional<Date> end);

/// The number after the id's last ":" (the whole id without one), with an optional sign; the
/// largest 64-bit value when there is none or it is out of range.
[[nodiscard]] std::int64_t rowIDFromMessageID(std::string_view id);

/// One message made of its copies, ordered by list position then row number; the first is the
/// primary copy. One copy comes back unchanged. Needs at least one copy.
[[nodiscard]] Message combineCopies(const std::vector<const Message*>& copies);
[[nodiscard]] Message combineCopies(const std::vector<Message>& copies);

/// The reaction texts and events of the copies together, each once.
[[nodiscard]] std::pair<std::vector<std::string>, std::vector<ReactionEvent>> mergeReactions(
    const std::vector<const Message*>& copies);

/// The kept attachment completed by a later copy's same attachment: the better-scored one (a
/// local file the account can read first, then a file available in its source, then a local file
/// it cannot read; ties keep `kept`) with a missing MIME type and size taken from the other.
[[nodiscard]] Attachment combineAttachment(const Attachment& kept, const Attachment& later);

/// Undated versions first in their order, then dated ones by date, ties in their order.
[[nodiscard]] std::vector<MessageVersion> orderVersions(std::vector<MessageVersion> versions);
}  // namespace pelliton::LibraryMerge
