#include "messages/database/MessagesDBSource.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <limits>
#include <utility>

#include <unistd.h>

#include "messages/database/StatementBeside.h"
#include "messages/library/LibraryText.h"
#include "messages/records/RecordTexts.h"
#include "platform/Files.h"
#include "platform/Filled.h"

namespace pelliton {
namespace {
/// The tables read for chats, messages and attachments.
constexpr std::array<std::string_view, 7> readTables{"message",
                                                     "chat",
                                                     "chat_message_join",
                                                     "handle",
                                                     "chat_handle_join",
                                                     "attachment",
                                                     "message_attachment_join"};
}  // namespace

MessagesDBSource::MessagesDBSource(const std::filesystem::path& databaseURL, SourceInfo info,
                                   ContactLookup contactLookup, PathResolver resolver,
                                   std::optional<std::string> ownHandle, AttachmentLocator locator,
                                   bool openInPlace)
    : m_info(std::move(info)), m_contactLookup(std::move(contactLookup)), m_databaseURL(databaseURL) {
    if (locator) {
        m_attachmentLocator = std::move(locator);
    } else {
        if (!resolver) resolver = homeAttachmentResolver(*FileURL::fromPath(platform::homeFolder().string()));
        m_attachmentLocator = [resolver = std::move(resolver)](std::string_view storedPath) {
            return resolvedLocation(storedPath, resolver);
        };
    }
    m_database =
        openInPlace ? MessagesDatabase::openInPlace(databaseURL) : MessagesDatabase::openCopy(databaseURL);
    m_walIssue = m_database->walIssue();
    // Listing and reading the chats need two more scans of every message: they run beside the
    // owner's handle, each on a connection of its own, and are kept for when they are asked for.
    StatementBeside<MessagesDatabase::BoundsByChat> bounds(
        *m_database, [](MessagesDatabase& database) { return database.chatBounds(); });
    StatementBeside<MessagesDatabase::SendersByChat> senders(
        *m_database, [](MessagesDatabase& database) { return database.chatSenders(); });
    // A damaged page can drop rows without any statement failing: SQLite's own check of every
    // page, beside the others, is what tells. Pages of two generations of the file (an older copy
    // beside a newer "-wal") pass that check; the read tables against their indexes, beside it
    // too, tell those.
    StatementBeside<std::optional<std::string>> integrity(
        *m_database, [](MessagesDatabase& database) { return database.reader().integrityProblem(); });
    StatementBeside<std::optional<std::string>> indexes(
        *m_database, [](MessagesDatabase& database) { return database.reader().indexProblem(readTables); });
    if (ownHandle) {
        m_meHandle = std::move(ownHandle);
    } else if (m_info.ownerHandle) {
        m_meHandle = m_info.ownerHandle;
    } else {
        m_meHandle = m_database->ownHandle();
    }
    if (!m_info.ownerHandle) m_info.ownerHandle = m_meHandle;
    // One that failed is asked again on this connection when needed, as it always was.
    m_boundsCache = bounds.take();
    m_openingSenders = senders.take();
    auto checked = integrity.take();
    m_integrityProblem = checked ? std::move(*checked) : m_database->reader().integrityProblem();
    auto indexed = indexes.take();
    if (!m_integrityProblem)
        m_integrityProblem = indexed ? std::move(*indexed) : m_database->reader().indexProblem(readTables);
}

std::optional<std::string> MessagesDBSource::snapshotIssue() const {
    return m_database->reader().snapshotIssue();
}

const MessagesDBSource::ChatCache& MessagesDBSource::chatRecords() {
    if (!m_chatCache) {
        ChatCache cache;
        cache.list = m_database->chats(std::exchange(m_openingSenders, std::nullopt));
        for (const auto& chat : cache.list) cache.byGUID.emplace(chat.guid, chat);  // the first one wins
        m_chatCache = std::move(cache);
    }
    return *m_chatCache;
}

const std::unordered_map<std::int64_t, MessagesDatabase::Bounds>& MessagesDBSource::chatBounds() {
    // A scan of every message; the list and the read issues both need it.
    if (!m_boundsCache) m_boundsCache = m_database->chatBounds();
    return *m_boundsCache;
}

Participant MessagesDBSource::member(const std::string& handle) const {
    return Participant{.handle = handle,
                       .displayName = m_contactLookup ? m_contactLookup(handle) : std::nullopt,
                       .isMe = false};
}

Participant MessagesDBSource::member(const std::string& handle, NameCache& names) const {
    if (!m_contactLookup) return member(handle);
    auto found = names.find(handle);
    if (found == names.end()) found = names.emplace(handle, m_contactLookup(handle)).first;
    return Participant{.handle = handle, .displayName = found->second, .isMe = false};
}

std::string MessagesDBSource::conversationTitle(const MessagesDatabase::ChatRecord& chat,
                                                const std::vector<Participant>& members) {
    // A name that shows nothing (spaces, zero-width characters) is no name.
    if (chat.displayName && !RecordTexts::isBlank(*chat.displayName)) return *chat.displayName;
    if (!members.empty()) return joinedShownNames(members);
    return chat.chatIdentifier ? *chat.chatIdentifier : chat.guid;
}

Conversation MessagesDBSource::makeConversation(
    const MessagesDatabase::ChatRecord& chat,
    const std::unordered_map<std::int64_t, MessagesDatabase::Bounds>& bounds) const {
    std::vector<Participant> members;
    for (const auto& handle : chat.handles) members.push_back(member(handle));
    Conversation conversation;
    conversation.id = chat.guid;
    conversation.title = conversationTitle(chat, members);
    conversation.participants = members;
    conversation.participants.push_back(
        Participant{.handle = chat.ownHandle ? *chat.ownHandle : m_meHandle.value_or(""), .isMe = true});
    for (const auto& handle : chat.formerMembers) conversation.participants.push_back(member(handle));
    conversation.isGroup = chat.isGroup();
    if (const auto found = bounds.find(chat.rowID); found != bounds.end()) {
        conversation.messageCount = found->second.count;
        conversation.firstDate = found->second.first;
        conversation.lastDate = found->second.last;
    }
    conversation.source = m_info.kind;
    conversation.chatIdentifier = chat.chatIdentifier;
    conversation.groupID = chat.groupID;
    return conversation;
}

std::vector<Conversation> MessagesDBSource::conversations() {
    const std::lock_guard lock(m_lock);
    if (m_conversationCache) return *m_conversationCache;
    const auto& bounds = chatBounds();
    const auto& chats = chatRecords();
    std::vector<Conversation> list;
    list.reserve(chats.list.size());
    for (const auto& chat : chats.list) list.push_back(makeConversation(chat, bounds));
    m_conversationCache = list;
    return list;
}

std::vector<std::string> MessagesDBSource::readIssues() {
    const std::lock_guard lock(m_lock);
    if (m_cachedReadIssues) return *m_cachedReadIssues;
    std::vector<std::string> issues;
    if (auto warning = m_database->viewWarnings()) issues.push_back(std::move(*warning));
    const auto oversizedHandles = m_database->oversizedHandleCount();
    const auto oversizedChats = m_database->oversizedChatCount();
    if (!oversizedHandles || !oversizedChats) return issues;
    if (*oversizedHandles > 0) {
        issues.push_back(
            platform::filled(LibraryText::oversizedHandles, {std::to_string(*oversizedHandles)}));
    }
    if (*oversizedChats > 0) {
        issues.push_back(platform::filled(LibraryText::oversizedChats, {std::to_string(*oversizedChats)}));
    }
    // A count or bounds query that failed (a deadline, a cancellation) proves no damage: then
    // nothing is claimed and nothing cached, so the next call asks again.
    const auto count = m_database->messageCount();
    if (!count) return issues;
    if (*count >= 1) {
        const std::unordered_map<std::int64_t, MessagesDatabase::Bounds>* bounds = nullptr;
        try {
            bounds = &chatBounds();
        } catch (const std::exception&) {
            return issues;
        }
        std::int64_t linked = 0;
        for (const auto& [chat, entry] : *bounds) {
            if (entry.count < 0) continue;
            linked = linked > std::numeric_limits<std::int64_t>::max() - entry.count
                         ? std::numeric_limits<std::int64_t>::max()
                         : linked + entry.count;
        }
        if (linked == 0) {
            issues.push_back(platform::filled(LibraryText::unlinkedMessages, {std::to_string(*count)}));
        }
    }
    m_cachedReadIssues = issues;
    return issues;
}

bool MessagesDBSource::isSourceUnchanged() {
    const std::lock_guard lock(m_lock);
    return !m_database->reader().isClosed() && m_database->reader().isSourceUnchanged();
}

void MessagesDBSource::close() {
    const std::lock_guard lock(m_lock);
    m_database->reader().close();
}

void MessagesDBSource::sortMessageRows(std::vector<std::pair<std::int64_t, Message>>& rows) {
    const auto before = [](const auto& a, const auto& b) {
        if (a.second.date != b.second.date) return a.second.date < b.second.date;
        return a.first < b.first;
    };
    // The query already orders by the stored date, so this is nearly always a no-op; moving
    // whole messages through a merge sort would cost more than the reading itself.
    if (std::is_sorted(rows.begin(), rows.end(), before)) return;
    std::stable_sort(rows.begin(), rows.end(), before);
}
}  // namespace pelliton
