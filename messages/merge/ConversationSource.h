#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "messages/database/MessagesDBSource.h"
#include "messages/library/LibraryError.h"
#include "messages/records/Call.h"
#include "messages/records/Conversation.h"
#include "messages/records/Date.h"
#include "messages/records/Message.h"
#include "messages/records/SourceInfo.h"

namespace pelliton {
/// An opened message source as the conversation index and the readers use it; the library's
/// opened sources implement it (`OpenConversationSource`). Its readers throw `LibraryError`, a lower
/// layer's error (the index and the readers map it with `LibraryError::from` and the source's backup
/// flag) or `platform::Cancelled`, which is never a failure.
class ConversationSource {
public:
    /// One read of the call history with its two damage counts.
    struct CallsRead {
        std::vector<Call> calls{};          // in date order
        std::int64_t missingDates = 0;      // records left out: date missing or damaged
        std::int64_t damagedDurations = 0;  // calls kept with a duration of 0
    };

    virtual ~ConversationSource() = default;

    /// The entry ID of the source ("mac", "backup-…").
    [[nodiscard]] virtual const std::string& entryID() const = 0;
    /// The Messages source's description: its `label` prefixes notes, its `ownerHandle` sets the calling
    /// code.
    [[nodiscard]] virtual const SourceInfo& info() const = 0;
    [[nodiscard]] virtual bool hasBackup() const = 0;
    /// The problems collected when the source was opened.
    [[nodiscard]] virtual std::vector<LibraryError> warnings() const = 0;
    /// The source's chats. Throws when its chat list cannot be read.
    [[nodiscard]] virtual std::vector<Conversation> conversations() = 0;
    /// One chat with library-wide message ids, between `start` and `end` (both included, either open).
    [[nodiscard]] virtual MessagesDBSource::ChatContents readChat(std::string_view chatID,
                                                                  std::optional<Date> start,
                                                                  std::optional<Date> end) = 0;
    /// The chat's messages whose GUID is one of `guids`, whatever their date, with library-wide
    /// message ids.
    [[nodiscard]] virtual std::vector<Message> readCopies(std::string_view chatID,
                                                          const std::unordered_set<std::string>& guids) = 0;
    /// The source's user-facing issue lines, without a source prefix.
    [[nodiscard]] virtual std::vector<std::string> readIssues() = 0;
    /// True when the source has an address book to ask for contact names.
    [[nodiscard]] virtual bool hasContactNames() const = 0;
    /// Every contact name the address book knows for the handle; two or more make it ambiguous.
    [[nodiscard]] virtual std::vector<std::string> contactNames(std::string_view handle) = 0;
    /// True when the source has a call history.
    [[nodiscard]] virtual bool hasCallHistory() const = 0;
    /// The calls between `start` and `end`. Throws when the history cannot be read.
    [[nodiscard]] virtual CallsRead readCalls(std::optional<Date> start, std::optional<Date> end) = 0;
};
}  // namespace pelliton
