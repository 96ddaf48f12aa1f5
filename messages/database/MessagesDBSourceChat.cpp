/*
 * Reads one chat's rows from the database and turns them into messages, reactions and group
 * events. A public read takes the lock, finds the chat by GUID in the cached chat list and gives
 * readMessages two callbacks: one streams the rows, the other decides which rows become messages
 * and may divert the rest as events or counts. readMessages builds the chosen messages while rows
 * arrive, holds reaction rows back, attaches them by target GUID and finally sorts by date and row
 * ID. The helpers that build senders, keys and attachments take no lock themselves, but use the
 * owner handle, contact lookup and integrity result kept in the source.
 */
#include "messages/database/MessagesDBSource.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <iterator>
#include <limits>

#include <sys/mman.h>

#include "messages/records/RecordTexts.h"
#include "platform/Cancellation.h"
#include "platform/Unicode.h"

namespace pelliton {
namespace {
// Decides the kind from the pair of item type and group action. A pair without a case gives
// nothing, and readChatContents then drops the row altogether, because a non-zero item type never
// becomes a message.
std::optional<ConversationEvent::Kind> eventKind(const MessagesDatabase::MessageRecord& record) {
    using Kind = ConversationEvent::Kind;
    switch (record.itemType) {
        case 1:
            if (record.groupActionType == 0) return Kind::memberAdded;
            if (record.groupActionType == 1) return Kind::memberRemoved;
            return std::nullopt;
        // A rename is recognised by its item type alone; the group action is not consulted.
        case 2: return Kind::renamed;
        case 3:
            if (record.groupActionType == 1 || record.groupActionType == 2) return Kind::photoChanged;
            // A refused other party is still someone removed, not the actor leaving.
            if (record.groupActionType == 0)
                return record.otherHandle || record.otherHandleRefused ? Kind::memberRemoved
                                                                       : Kind::memberLeft;
            return std::nullopt;
        default: return std::nullopt;
    }
}

// A long list of messages is written once, front to back: on huge pages it costs one page fault
// per 2 MiB instead of one per 4 KiB. Only a hint; the kernel may ignore it.
void adviseHugePages(const void* data, std::size_t bytes) {
    // madvise needs an aligned start, and the advice must not spill over the buffer's ends, so the
    // start is rounded up and the end down. A 6 MiB buffer starting at 3 MiB is advised from 4 MiB
    // to 8 MiB. One running from 2.5 MiB to 3.5 MiB gives first = 4 MiB and last = 2 MiB, and the
    // call is skipped.
    constexpr std::uintptr_t hugePage = 2 * 1024 * 1024;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    const std::uintptr_t first = (start + hugePage - 1) & ~(hugePage - 1);
    const std::uintptr_t last = (start + bytes) & ~(hugePage - 1);
    if (last > first) ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
}

// Turns a stored empty string into no value, so that an empty GUID is not passed on as an
// identifier.
std::optional<std::string> nonEmpty(const std::optional<std::string>& text) {
    return text && !text->empty() ? text : std::nullopt;
}

}  // namespace

// Case is folded for ASCII letters, which is enough for the three names compared. A missing name
// becomes the empty string, matches nothing and ends as unknown.
Service MessagesDBSource::serviceFromName(std::optional<std::string_view> name) {
    const std::string key = platform::Unicode::asciiLowercased(name.value_or(""));
    if (key == "imessage") return Service::iMessage;
    if (key == "sms") return Service::sms;
    if (key == "rcs") return Service::rcs;
    return Service::unknown;
}

// The key is the source kind's raw value, a colon and the row ID, so row 42 ends in ":42".
// Messages, group events and the damaged list share this form, which lets a damaged ID be matched
// to its message. Changing it in one place would break that match.
std::string MessagesDBSource::rowKey(std::int64_t rowID) const {
    // Built in one allocation: every message and event of a chat asks for one.
    const std::string_view kind = rawValue(m_info.kind);
    // The longest 64-bit value, "-9223372036854775808", takes 20 characters, so the conversion
    // cannot run out of room and its error code needs no check.
    char digits[24];
    const auto written = std::to_chars(std::begin(digits), std::end(digits), rowID).ptr;
    std::string key;
    key.reserve(kind.size() + 1 + static_cast<std::size_t>(written - digits));
    key.append(kind).append(1, ':').append(digits, written);
    return key;
}

// Picks the owner's handle from the most specific place that has one: the row, then the chat, then
// the source. If none has one the handle is empty, and isMe alone marks the participant as the
// owner.
Participant MessagesDBSource::owner(const MessagesDatabase::MessageRecord& record,
                                    const MessagesDatabase::ChatRecord& chat) const {
    std::string handle = record.ownHandle ? *record.ownHandle
                         : chat.ownHandle ? *chat.ownHandle
                                          : m_meHandle.value_or("");
    return Participant{.handle = std::move(handle), .displayName = std::nullopt, .isMe = true};
}

// Groups the events by target GUID and keeps the order of the records within each group. Rows that
// are no reaction, or name no target, are skipped. It takes no lock, and its name cache lives for
// this one call.
std::unordered_map<std::string, std::vector<ReactionEvent>> MessagesDBSource::reactionsByTarget(
    const std::vector<MessagesDatabase::MessageRecord>& records) const {
    std::unordered_map<std::string, std::vector<ReactionEvent>> index;
    std::unordered_map<std::string, std::optional<std::string>> names;
    for (const auto& record : records) {
        if (!record.isReaction() || !record.associatedMessageGUID) continue;
        const std::int64_t type = record.associatedMessageType;
        // Types from 3000 up are removals of the reaction 1000 below. A row of type 3006 gives
        // kind 2006 with isRemoval set, while 2001 stays 2001 as an addition.
        const std::int64_t kind = type < 3000 ? type : type - 1000;
        std::string actorHandle;
        std::optional<std::string> actorName;
        if (!record.isFromMe) {
            actorHandle = record.handle.value_or("");
            // An empty handle is never looked up; the event gets the fixed unknown-person name,
            // and the handle itself stays empty.
            if (!actorHandle.empty()) {
                auto cached = names.find(actorHandle);
                if (cached == names.end()) {
                    // A lookup that finds no name is cached too, so a stranger with many reactions
                    // is asked about once. The test of m_contactLookup matters because calling an
                    // empty std::function throws.
                    cached = names
                                 .emplace(actorHandle,
                                          m_contactLookup ? m_contactLookup(actorHandle) : std::nullopt)
                                 .first;
                }
                actorName = cached->second;
            } else {
                actorName = RecordTexts::unknownPerson;
            }
        }
        // The dereference relies on the check at the top of the loop that an associated GUID is
        // present. The emoji is chosen by the reduced kind, so a removal of type 3006 keeps its
        // emoji as well.
        index[*record.associatedTargetGUID()].push_back(ReactionEvent(ReactionEvent::Fields{
            .guid = nonEmpty(record.guid),
            .date = record.date,
            .actorHandle = std::move(actorHandle),
            .actorName = std::move(actorName),
            .isFromMe = record.isFromMe,
            .kind = kind,
            .part = record.associatedPartIndex(),
            .emoji = kind == 2006 ? record.associatedMessageEmoji : std::nullopt,
            .isRemoval = type >= 3000,
        }));
    }
    return index;
}

// The caller passes the date it has already checked, so an undated row must be filtered out before
// this call. A row that is not from the owner and has no handle gives an event without an actor.
std::optional<ConversationEvent> MessagesDBSource::conversationEvents(
    const MessagesDatabase::MessageRecord& record, Date date,
    const MessagesDatabase::ChatRecord& chat) const {
    const auto kind = eventKind(record);
    if (!kind) return std::nullopt;
    ConversationEvent event;
    event.id = rowKey(record.rowID);
    event.guid = nonEmpty(record.guid);
    event.date = date;
    event.kind = *kind;
    if (record.isFromMe) {
        event.actor = owner(record, chat);
    } else if (record.handle) {
        event.actor = member(*record.handle);
    }
    // When the other party was refused and no handle is present, the event is still a removal, but
    // its target stays unset.
    if (record.otherHandle && *kind != ConversationEvent::Kind::memberLeft)
        event.target = member(*record.otherHandle);
    // A rename with no stored title yields an empty new title; for other kinds the field is left
    // untouched.
    if (*kind == ConversationEvent::Kind::renamed) event.newTitle = record.groupTitle.value_or("");
    event.source = m_info.kind;
    return event;
}

// Consumes the record, and requires that it has a date, since the date is dereferenced unchecked.
// Both row choices in use reject undated rows for that reason. Reactions start empty and are
// filled in by readMessages once the rows are all read.
Message::Fields MessagesDBSource::messageFields(MessagesDatabase::MessageRecord&& record,
                                                const MessagesDatabase::ChatRecord& chat,
                                                NameCache& names) const {
    const bool unsent = record.isUnsent();
    const bool edited = record.isEdited();  // before the text moves out
    Participant sender;
    if (record.isFromMe) {
        sender = owner(record, chat);
    } else {
        // A refused sender is somebody unknown, never taken for the chat's other member.
        const std::string handle =
            record.handle ? *record.handle
            : record.handleRefused
                ? std::string(RecordTexts::unknownPerson)
                : chat.singleMemberHandle().value_or(std::string(RecordTexts::unknownPerson));
        // The cached form of member is used here because the same few senders recur throughout a
        // chat.
        sender = member(handle, names);
    }
    std::string id = rowKey(record.rowID);
    // Must run before the record's text is moved below: messageAttachments may count placeholder
    // characters in that text.
    std::vector<Attachment> attachments = messageAttachments(record, id);
    // Copies the ID before it is moved into the fields; a single row starts as the one ID in its
    // own merge list.
    std::vector<std::string> mergedIDs{id};
    // An unsent message without a retraction date takes its edit date instead. With only
    // dateEdited = 500, the result is dateUnsent = 500 and no dateEdited, so one moment is not
    // reported as both an edit and a withdrawal.
    const auto dateUnsent =
        unsent ? (record.dateRetracted ? record.dateRetracted : record.dateEdited) : std::nullopt;
    // For an unsent message the text is blanked and the undecodable mark cleared, but its earlier
    // versions and its edited flag are kept. The initialisers run in declaration order, so a field
    // moved out here must not be needed by a later one.
    return Message::Fields{
        .id = std::move(id),
        // A GUID that is not valid text is a sign of damage, not a GUID.
        .guid = record.guid && !record.guid->empty() && !record.guidIsDamaged ? std::move(record.guid)
                                                                              : std::nullopt,
        .date = *record.date,
        .dateRead = record.dateRead,
        .dateDelivered = record.dateDelivered,
        .dateEdited = unsent ? std::nullopt : record.dateEdited,
        .sender = std::move(sender),
        .isFromMe = record.isFromMe,
        .service = serviceFromName(record.service     ? std::optional<std::string_view>(*record.service)
                                   : chat.serviceName ? std::optional<std::string_view>(*chat.serviceName)
                                                      : std::nullopt),
        .text = unsent ? std::string() : std::move(record.text),
        .attachments = std::move(attachments),
        .isEdited = edited,
        .isUnsent = unsent,
        .reactions = {},
        .replyToGUID = record.threadOriginatorGUID && !record.threadOriginatorGUID->empty()
                           ? std::move(record.threadOriginatorGUID)
                           : std::nullopt,
        .source = m_info.kind,
        .evidenceID = std::nullopt,
        .dateUnsent = dateUnsent,
        .previousVersions = std::move(record.previousVersions),
        .bodyUndecodable = unsent ? false : record.bodyUndecodable,
        .recoveredText = std::nullopt,
        .mergedIDs = std::move(mergedIDs),
    };
}

// Converts the attachment records that were read, and in a damaged database adds placeholders when
// there are none at all. The message key makes the placeholder IDs distinct between messages and
// the same on each read of the row.
std::vector<Attachment> MessagesDBSource::messageAttachments(const MessagesDatabase::MessageRecord& record,
                                                             const std::string& messageKey) const {
    // Only a database SQLite's check found damaged is taken to have lost attachment records: in a
    // sound one a join row without its attachment, or a row's own flag, is no loss it can name.
    const bool damaged = m_integrityProblem.has_value();
    std::vector<Attachment> attachments;
    attachments.reserve(record.attachments.size());
    for (const auto& attachment : record.attachments) {
        if (attachment.isLost && !damaged) continue;
        attachments.push_back(makeAttachment(attachment, m_attachmentLocator));
    }
    // Placeholders are a last resort: one converted record, even one marked lost, is enough to
    // skip them.
    if (!damaged || !attachments.empty()) return attachments;
    // With no join row left either, the row's own signs: its flag, or a text that is nothing but
    // the characters that stand for attachments, one each.
    std::int64_t lost = 0;
    // Counts leading U+FFFC characters, and the count holds only if nothing follows them. A text
    // of three marks means three lost attachments; two marks followed by "Hi" resets the count to
    // zero and leaves the decision to the row's flag.
    if (const std::string_view mark = "\uFFFC"; !record.text.empty()) {
        std::string_view rest = record.text;
        while (rest.starts_with(mark)) {
            rest.remove_prefix(mark.size());
            ++lost;
        }
        if (!rest.empty()) lost = 0;
    }
    // The flag says that something was attached but not how many, so it stands for one.
    if (lost == 0 && record.cacheHasAttachments) lost = 1;
    for (std::int64_t index = 1; index <= lost; ++index) {
        attachments.push_back(Attachment(Attachment::Fields{
            .id = "attachment-record:" + messageKey + ":" + std::to_string(index),
            .filename = "attachment",
            .isAvailable = false,
            .isRecordLost = true,
        }));
    }
    return attachments;
}

// The list must come in empty: rowIDs and emptyGUID are matched to messages by position from zero.
// The caller may reserve capacity beforehand, and the order of rows does not matter, since the
// result is sorted at the end.
void MessagesDBSource::readMessages(const MessagesDatabase::ChatRecord& chat, const RowReader& rows,
                                    const RowChoice& choose, std::vector<Message>& messages,
                                    std::unordered_map<std::string, std::vector<ReactionEvent>>* stray) {
    std::vector<std::int64_t> rowIDs;
    rowIDs.reserve(messages.capacity());  // as many as the caller expects messages
    std::vector<bool> emptyGUID;          // a stored "" is no GUID for the message, yet a reaction key
    // Messages are built while the rows stream in; reactions, which may follow their
    // targets, are kept aside and attached once every row is read.
    std::vector<MessagesDatabase::MessageRecord> reactionRecords;
    NameCache senderNames;
    std::size_t position = 0;
    rows([&](MessagesDatabase::MessageRecord&& record) {
        const std::size_t here = position++;
        // Reactions leave before the row choice is asked, so a date window or GUID filter does not
        // discard them. A reaction made after the window's end can still reach a message inside
        // it, provided that its row is handed over.
        if (record.isReaction()) {
            reactionRecords.push_back(std::move(record));
            return;
        }
        // The position counts reaction rows too, but those have already returned, so cancellation
        // is tested when the row at index 999, 1999 and so on is not a reaction.
        if (here % 1000 == 999) platform::checkCancellation();
        // The choice sees the record while it is still whole; it may file the row as an event or
        // count it, and then answers no.
        if (!choose(record)) return;
        // The row ID and the empty-GUID flag are noted before the record is moved from, and all
        // three lists grow together so that their indices keep matching.
        rowIDs.push_back(record.rowID);
        emptyGUID.push_back(record.guid && record.guid->empty());
        messages.emplace_back(messageFields(std::move(record), chat, senderNames));
    });
    platform::checkCancellation();

    auto reactions = reactionsByTarget(reactionRecords);
    if (!reactions.empty()) {
        std::unordered_set<std::string> placed;
        for (std::size_t index = 0; index < messages.size(); ++index) {
            Message& message = messages[index];
            // A message whose GUID was dropped as damaged has no key and gets no reactions. One
            // with a stored empty GUID is looked up under the empty string.
            const std::string* key = message.guid ? &*message.guid : nullptr;
            static const std::string none;
            if (!key && emptyGUID[index]) key = &none;
            if (!key) continue;
            if (const auto target = reactions.find(*key); target != reactions.end()) {
                // The events are copied, not moved, because two rows may carry the same GUID and
                // both should show the reactions.
                message.reactionEvents = target->second;
                message.reactions = ReactionEvent::reactionTexts(message.reactionEvents);
                if (stray) placed.insert(*key);
            }
        }
        if (stray) {
            // Events under a key that matched no message are handed to the caller. Those already
            // attached are left out, so that they cannot be counted twice.
            for (auto& [target, events] : reactions) {
                if (!placed.contains(target)) stray->emplace(target, std::move(events));
            }
        }
    }

    // Compares positions in the list, not messages, with the row ID settling equal dates. The list
    // must not move until the order is complete, and reactions must be attached earlier, because
    // rowIDs and emptyGUID are not rearranged with it.
    const auto before = [&](std::size_t a, std::size_t b) {
        const Date left = messages[a].date;
        const Date right = messages[b].date;
        if (left != right) return left < right;
        return rowIDs[a] < rowIDs[b];
    };
    // One pass over neighbours spares the sort when rows already arrive in order; it stops at the
    // first pair that is out of place.
    bool ordered = true;
    for (std::size_t index = 1; index < rowIDs.size() && ordered; ++index)
        ordered = !before(index, index - 1);
    if (!ordered) {
        // The positions are sorted, as sortMessageRows sorts the rows, and each message then
        // moves once, along the cycles of the permutation, instead of through the sort.
        std::vector<std::size_t> order(rowIDs.size());
        for (std::size_t index = 0; index < order.size(); ++index) order[index] = index;
        std::stable_sort(order.begin(), order.end(), before);
        std::vector<bool> placed(order.size());
        // order[i] is the old position of the message that belongs at i. With order {2, 0, 1},
        // message 0 is held, 2 moves to slot 0, 1 moves to slot 2, and the held one lands in slot
        // 1. Slots already placed, or already right, are skipped.
        for (std::size_t start = 0; start < order.size(); ++start) {
            if (placed[start] || order[start] == start) continue;
            Message held = std::move(messages[start]);
            std::size_t target = start;
            for (;;) {
                placed[target] = true;
                const std::size_t from = order[target];
                if (from == start) {
                    messages[target] = std::move(held);
                    break;
                }
                messages[target] = std::move(messages[from]);
                target = from;
            }
        }
    }
}

// Holds the lock for the whole read, which also keeps the reference into the cached chat list
// valid. Messages come back sorted, while both event lists and the damaged IDs keep the order in
// which the rows arrived.
MessagesDBSource::ChatContents MessagesDBSource::readChatContents(std::string_view chatID,
                                                                  std::optional<Date> start,
                                                                  std::optional<Date> end) {
    const std::lock_guard lock(m_lock);
    const auto& chats = chatRecords();
    const auto found = chats.byGUID.find(std::string(chatID));
    if (found == chats.byGUID.end()) return {};
    const MessagesDatabase::ChatRecord& chat = found->second;
    ChatContents contents;
    // Growing the list by doubling would move every message several times; the join count is
    // an upper bound, capped so duplicated join rows cannot make it reserve without need.
    if (const auto joined = m_database->joinedRowCount(chat.rowID); joined && *joined > 0) {
        // The cap is 1,048,576 messages. A chat with three million join rows reserves that many
        // and grows normally if it really needs more.
        const auto expected = static_cast<std::size_t>(std::min<std::int64_t>(*joined, 1 << 20));
        contents.messages.reserve(expected);
        // Belongs between the reservation and the first message, while the new buffer is still
        // unwritten.
        adviseHugePages(contents.messages.data(), expected * sizeof(Message));
    }
    // Rows of ordinary messages far outside the window are not even read; the window is still
    // applied here, exactly.
    std::optional<MessagesDatabase::DateWindow> window;
    // With neither bound there is no window and the database is asked for all rows; with one, the
    // open side becomes infinite.
    if (start || end) {
        constexpr Date infinity = std::numeric_limits<Date>::infinity();
        window = MessagesDatabase::DateWindow{start.value_or(-infinity), end.value_or(infinity)};
    }
    const auto rows = [&](const auto& onRecord) { m_database->eachMessage(chat.rowID, window, onRecord); };
    const auto choose = [&](MessagesDatabase::MessageRecord& record) {
        // Comes first because everything below needs the date. An undated group event is dropped
        // without being counted.
        if (!record.date) {
            if (record.itemType == 0) ++contents.undated;
            return false;
        }
        const Date date = *record.date;
        // Both bounds are inclusive. For a window of 100 to 200, a message at 99 is dropped but a
        // group event at 99 goes to earlierEvents; rows at 100 and 200 are kept, and anything at
        // 201 is dropped, events included.
        if (start && date < *start) {
            if (record.itemType != 0) {
                if (auto event = conversationEvents(record, date, chat))
                    contents.earlierEvents.push_back(std::move(*event));
            }
            return false;
        }
        if (end && date > *end) return false;
        if (record.itemType != 0) {
            if (auto event = conversationEvents(record, date, chat))
                contents.events.push_back(std::move(*event));
            return false;
        }
        // Reached by rows that will become messages, so neither tally includes rows outside the
        // window.
        if (record.oversizedData) ++contents.oversized;
        if (record.guidIsDamaged) contents.damaged.push_back(rowKey(record.rowID));
        return true;
    };
    readMessages(chat, rows, choose, contents.messages, &contents.strayReactions);
    return contents;
}

std::vector<Message> MessagesDBSource::readChatCopies(std::string_view chatID,
                                                      const std::unordered_set<std::string>& guids) {
    const std::lock_guard lock(m_lock);
    const auto& chats = chatRecords();
    const auto found = chats.byGUID.find(std::string(chatID));
    // An empty GUID set returns before any message query is made.
    if (found == chats.byGUID.end() || guids.empty()) return {};
    const std::vector<std::string> list(guids.begin(), guids.end());
    const auto rows = [&](const auto& onRecord) {
        m_database->eachMessageWithGUIDs(found->second.rowID, list, onRecord);
    };
    // The statement also hands over the group events and whatever it cannot tell apart.
    const auto choose = [&](MessagesDatabase::MessageRecord& record) {
        // Repeats the whole test on the row itself. The date check is required by messageFields,
        // which dereferences the date.
        return record.date && record.itemType == 0 && record.guid && guids.contains(*record.guid);
    };
    std::vector<Message> messages;
    // No stray map is passed, so reactions aimed at messages outside the requested set are
    // discarded.
    readMessages(found->second, rows, choose, messages);
    return messages;
}

std::vector<Message> MessagesDBSource::messages(std::string_view chatID, std::optional<Date> start,
                                                std::optional<Date> end) {
    // readChatContents takes the lock, which is not recursive, so this must not be called with it
    // held.
    return readChatContents(chatID, start, end).messages;
}

std::pair<std::vector<Message>, std::int64_t> MessagesDBSource::messagesAndUndated(std::string_view chatID,
                                                                                   std::optional<Date> start,
                                                                                   std::optional<Date> end) {
    auto contents = readChatContents(chatID, start, end);
    // The undated count is taken before the bounds are tested, so the window does not narrow it
    // here.
    return {std::move(contents.messages), contents.undated};
}
}  // namespace pelliton
