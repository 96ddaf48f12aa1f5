#include "messages/database/MessagesDBSource.h"

#include <algorithm>

#include "platform/Cancellation.h"

namespace pelliton {
namespace {
std::string lowered(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
    });
    return result;
}

std::optional<ConversationEvent::Kind> eventKind(const MessagesDatabase::MessageRecord& record) {
    using Kind = ConversationEvent::Kind;
    switch (record.itemType) {
        case 1:
            if (record.groupActionType == 0) return Kind::memberAdded;
            if (record.groupActionType == 1) return Kind::memberRemoved;
            return std::nullopt;
        case 2: return Kind::renamed;
        case 3:
            if (record.groupActionType == 1 || record.groupActionType == 2) return Kind::photoChanged;
            if (record.groupActionType == 0)
                return record.otherHandle ? Kind::memberRemoved : Kind::memberLeft;
            return std::nullopt;
        default: return std::nullopt;
    }
}

std::optional<std::string> nonEmpty(const std::optional<std::string>& text) {
    return text && !text->empty() ? text : std::nullopt;
}
}  // namespace

Service MessagesDBSource::serviceFromName(std::optional<std::string_view> name) {
    const std::string key = lowered(name.value_or(""));
    if (key == "imessage") return Service::iMessage;
    if (key == "sms") return Service::sms;
    if (key == "rcs") return Service::rcs;
    return Service::unknown;
}

std::string MessagesDBSource::rowKey(std::int64_t rowID) const {
    return std::string(rawValue(m_info.kind)) + ":" + std::to_string(rowID);
}

Participant MessagesDBSource::owner(const MessagesDatabase::MessageRecord& record,
                                    const MessagesDatabase::ChatRecord& chat) const {
    std::string handle = record.ownHandle ? *record.ownHandle
                         : chat.ownHandle ? *chat.ownHandle
                                          : m_meHandle.value_or("");
    return Participant{.handle = std::move(handle), .displayName = std::nullopt, .isMe = true};
}

std::unordered_map<std::string, std::vector<ReactionEvent>> MessagesDBSource::reactionsByTarget(
    const std::vector<MessagesDatabase::MessageRecord>& records) const {
    std::unordered_map<std::string, std::vector<ReactionEvent>> index;
    std::unordered_map<std::string, std::optional<std::string>> names;
    for (const auto& record : records) {
        if (!record.isReaction() || !record.associatedMessageGUID) continue;
        const std::int64_t type = record.associatedMessageType;
        const std::int64_t kind = type < 3000 ? type : type - 1000;
        std::string actorHandle;
        std::optional<std::string> actorName;
        if (!record.isFromMe) {
            actorHandle = record.handle.value_or("");
            if (!actorHandle.empty()) {
                auto cached = names.find(actorHandle);
                if (cached == names.end()) {
                    cached = names
                                 .emplace(actorHandle,
                                          m_contactLookup ? m_contactLookup(actorHandle) : std::nullopt)
                                 .first;
                }
                actorName = cached->second;
            } else {
                actorName = "Unknown";
            }
        }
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
    if (record.otherHandle && *kind != ConversationEvent::Kind::memberLeft)
        event.target = member(*record.otherHandle);
    if (*kind == ConversationEvent::Kind::renamed) event.newTitle = record.groupTitle.value_or("");
    event.source = m_info.kind;
    return event;
}

Message MessagesDBSource::makeMessage(
    const MessagesDatabase::MessageRecord& record, const MessagesDatabase::ChatRecord& chat,
    const std::unordered_map<std::string, std::vector<ReactionEvent>>& reactions) const {
    const bool unsent = record.isUnsent();
    Participant sender;
    if (record.isFromMe) {
        sender = owner(record, chat);
    } else {
        const std::string handle = record.handle              ? *record.handle
                                   : chat.handles.size() == 1 ? chat.handles.front()
                                                              : "Unknown";
        sender = member(handle);
    }
    std::vector<Attachment> attachments;
    for (const auto& attachment : record.attachments) {
        attachments.push_back(makeAttachment(attachment, m_attachmentLocator));
    }
    std::vector<ReactionEvent> events;
    if (record.guid) {
        if (const auto found = reactions.find(*record.guid); found != reactions.end()) events = found->second;
    }
    const std::string id = rowKey(record.rowID);
    Message message(Message::Fields{
        .id = id,
        .guid = nonEmpty(record.guid),
        .date = *record.date,
        .dateRead = record.dateRead,
        .dateDelivered = record.dateDelivered,
        .dateEdited = unsent ? std::nullopt : record.dateEdited,
        .sender = std::move(sender),
        .isFromMe = record.isFromMe,
        .service = serviceFromName(record.service     ? std::optional<std::string_view>(*record.service)
                                   : chat.serviceName ? std::optional<std::string_view>(*chat.serviceName)
                                                      : std::nullopt),
        .text = unsent ? std::string() : record.text,
        .attachments = std::move(attachments),
        .isEdited = record.isEdited(),
        .isUnsent = unsent,
        .reactions = ReactionEvent::reactionTexts(events),
        .replyToGUID = nonEmpty(record.threadOriginatorGUID),
        .source = m_info.kind,
        .evidenceID = std::nullopt,
        .dateUnsent =
            unsent ? (record.dateRetracted ? record.dateRetracted : record.dateEdited) : std::nullopt,
        .previousVersions = record.previousVersions,
        .bodyUndecodable = unsent ? false : record.bodyUndecodable,
        .recoveredText = std::nullopt,
        .mergedIDs = std::vector<std::string>{id},
    });
    message.reactionEvents = std::move(events);
    return message;
}

MessagesDBSource::ChatContents MessagesDBSource::readChatContents(std::string_view chatID,
                                                                  std::optional<Date> start,
                                                                  std::optional<Date> end) {
    const std::lock_guard lock(m_lock);
    const auto& chats = chatRecords();
    const auto found = chats.byGUID.find(std::string(chatID));
    if (found == chats.byGUID.end()) return {};
    const MessagesDatabase::ChatRecord& chat = found->second;
    const auto records = m_database->messages(chat.rowID);
    platform::checkCancellation();
    const auto reactions = reactionsByTarget(records);
    ChatContents contents;
    std::vector<std::pair<std::int64_t, Message>> rows;
    for (std::size_t position = 0; position < records.size(); ++position) {
        const auto& record = records[position];
        if (record.isReaction()) continue;
        if (position % 1000 == 999) platform::checkCancellation();
        if (!record.date) {
            if (record.itemType == 0) ++contents.undated;
            continue;
        }
        const Date date = *record.date;
        if (start && date < *start) {
            if (record.itemType != 0) {
                if (auto event = conversationEvents(record, date, chat))
                    contents.earlierEvents.push_back(*event);
            }
            continue;
        }
        if (end && date > *end) continue;
        if (record.itemType != 0) {
            if (auto event = conversationEvents(record, date, chat)) contents.events.push_back(*event);
            continue;
        }
        if (record.oversizedData) ++contents.oversized;
        rows.emplace_back(record.rowID, makeMessage(record, chat, reactions));
    }
    sortMessageRows(rows);
    for (auto& row : rows) contents.messages.push_back(std::move(row.second));
    return contents;
}

std::vector<Message> MessagesDBSource::messages(std::string_view chatID, std::optional<Date> start,
                                                std::optional<Date> end) {
    return readChatContents(chatID, start, end).messages;
}

std::pair<std::vector<Message>, std::int64_t> MessagesDBSource::messagesAndUndated(std::string_view chatID,
                                                                                   std::optional<Date> start,
                                                                                   std::optional<Date> end) {
    auto contents = readChatContents(chatID, start, end);
    return {std::move(contents.messages), contents.undated};
}
}  // namespace pelliton
