#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "messages/database/MessageSource.h"
#include "messages/database/MessagesDatabase.h"
#include "messages/records/Attachment.h"
#include "messages/records/Conversation.h"
#include "messages/records/ConversationEvent.h"
#include "messages/records/FileURL.h"
#include "messages/records/Message.h"
#include "messages/records/SourceInfo.h"

namespace pelliton {
/// The message source over one Messages database: its chats as conversations, read once and
/// cached for the life of the source. One lock serialises every operation, contact look-ups
/// included (they must not call back into the source). On this computer only plain, singly
/// linked attachment files inside the owner's two attachment folders are used.
class MessagesDBSource final : public MessageSource {
public:
    /// Where an attachment's file is.
    class AttachmentLocation {
    public:
        enum class Case { file, available, missing };
        /// On disk at this URL, to be read directly.
        [[nodiscard]] static AttachmentLocation file(FileURL url) { return {Case::file, std::move(url)}; }
        /// In the source without a direct URL (a backup file, extracted on demand).
        [[nodiscard]] static AttachmentLocation available() { return {Case::available, std::nullopt}; }
        /// Not found, or not to be used.
        [[nodiscard]] static AttachmentLocation missing() { return {Case::missing, std::nullopt}; }

        [[nodiscard]] Case kind() const noexcept { return m_kind; }
        /// The URL of a `file` location.
        [[nodiscard]] const std::optional<FileURL>& url() const noexcept { return m_url; }
        friend bool operator==(const AttachmentLocation&, const AttachmentLocation&) = default;

    private:
        AttachmentLocation(Case kind, std::optional<FileURL> url) : m_kind(kind), m_url(std::move(url)) {}
        Case m_kind;
        std::optional<FileURL> m_url;
    };

    /// Stored path → location; callable from any thread.
    using AttachmentLocator = std::function<AttachmentLocation(std::string_view storedPath)>;
    /// Stored path → the file to use, if any; callable from any thread.
    using PathResolver = std::function<std::optional<FileURL>(std::string_view storedPath)>;

    /// Handle → the contact's display name.
    using ContactLookup = std::function<std::optional<std::string>(std::string_view handle)>;

    /// Opens the database (a private copy, or in place) and settles the owner's handle: the
    /// given one, else the info's, else the database's. Without a locator the resolver's
    /// locations are used; without a resolver, this computer's home folder. Opening errors are
    /// thrown unchanged.
    MessagesDBSource(const std::filesystem::path& databaseURL, SourceInfo info, ContactLookup contactLookup,
                     PathResolver resolver, std::optional<std::string> ownHandle, AttachmentLocator locator,
                     bool openInPlace);
    MessagesDBSource(const MessagesDBSource&) = delete;
    MessagesDBSource& operator=(const MessagesDBSource&) = delete;

    [[nodiscard]] const SourceInfo& info() const override { return m_info; }
    [[nodiscard]] const std::optional<std::string>& meHandle() const { return m_meHandle; }
    /// The file as given, not its private copy.
    [[nodiscard]] const std::filesystem::path& databaseURL() const { return m_databaseURL; }
    /// The database read (its reader names the file opened: the private copy, or the file itself).
    [[nodiscard]] MessagesDatabase& database() { return *m_database; }
    [[nodiscard]] const std::optional<std::string>& walIssue() const { return m_walIssue; }
    /// Whether the "-wal" was left unread because it belongs to another database.
    [[nodiscard]] bool isLogIgnored() { return m_database->reader().isLogIgnored(); }
    [[nodiscard]] std::optional<std::string> snapshotIssue() const;
    /// The damage SQLite's quick check found in the file read when it was opened, as SQLite words
    /// it; none for a sound file. The readable rows are read all the same.
    [[nodiscard]] const std::optional<std::string>& integrityProblem() const { return m_integrityProblem; }
    [[nodiscard]] const AttachmentLocator& attachmentLocator() const { return m_attachmentLocator; }

    /// One conversation per chat, in row order; cached after the first success.
    [[nodiscard]] std::vector<Conversation> conversations() override;
    /// Problems a reader should know of (views in place of tables, messages linked to no chat).
    [[nodiscard]] std::vector<std::string> readIssues();
    [[nodiscard]] bool isSourceUnchanged();
    void close();

    /// One chat's messages and group events within a window.
    struct ChatContents {
        std::vector<Message> messages{};
        /// Ordinary message rows without a usable date (not in `messages`).
        std::int64_t undated = 0;
        std::vector<ConversationEvent> events{};
        /// Group events dated before the window's start.
        std::vector<ConversationEvent> earlierEvents{};
        /// Messages whose row held data over the size cap that was not read.
        std::int64_t oversized = 0;
        /// The ids of `messages` read from a row that looks damaged where SQLite's check cannot see:
        /// a GUID that is not valid text (read as no GUID).
        std::vector<std::string> damaged{};
        /// The chat's reactions to messages it does not hold (or did not read), by the GUID of the
        /// message they aim at: another source may hold that message.
        std::unordered_map<std::string, std::vector<ReactionEvent>> strayReactions{};
    };

    /// The chat with that GUID, between `start` and `end` (both included, either open); an
    /// unknown chat gives empty contents. Throws the database's errors and `platform::Cancelled`.
    [[nodiscard]] ChatContents readChatContents(std::string_view chatID, std::optional<Date> start,
                                                std::optional<Date> end);
    /// The messages of the chat with that GUID whose own GUID is one of `guids`, whatever their
    /// date, with their reactions, by date; nothing for an unknown chat. Throws as `readChatContents`.
    [[nodiscard]] std::vector<Message> readChatCopies(std::string_view chatID,
                                                      const std::unordered_set<std::string>& guids);
    /// The `messages` of `readChatContents`.
    [[nodiscard]] std::vector<Message> messages(std::string_view chatID, std::optional<Date> start,
                                                std::optional<Date> end) override;
    /// A Messages database holds nothing else the library reads.
    [[nodiscard]] std::vector<std::string> otherRecords() override { return {}; }
    [[nodiscard]] std::pair<std::vector<Message>, std::int64_t> messagesAndUndated(std::string_view chatID,
                                                                                   std::optional<Date> start,
                                                                                   std::optional<Date> end);
    /// The reactions among the records, by the GUID of the message they aim at.
    [[nodiscard]] std::unordered_map<std::string, std::vector<ReactionEvent>> reactionsByTarget(
        const std::vector<MessagesDatabase::MessageRecord>& records) const;
    /// The group event of a group-action row, if its kind is one.
    [[nodiscard]] std::optional<ConversationEvent> conversationEvents(
        const MessagesDatabase::MessageRecord& record, Date date,
        const MessagesDatabase::ChatRecord& chat) const;
    /// The service of a stored service name, in any case; `unknown` for anything else.
    [[nodiscard]] static Service serviceFromName(std::optional<std::string_view> name);

    /// Orders (row ID, message) pairs by date, then row ID.
    static void sortMessageRows(std::vector<std::pair<std::int64_t, Message>>& rows);
    /// A chat's title: its name, else its members' names, else its identifier, else its GUID.
    [[nodiscard]] static std::string conversationTitle(const MessagesDatabase::ChatRecord& chat,
                                                       const std::vector<Participant>& members);

    /// `file` with the resolver's URL, else `missing`; never `available`.
    [[nodiscard]] static AttachmentLocation resolvedLocation(std::string_view storedPath,
                                                             const PathResolver& resolver);
    /// base + "Library/Messages/" + name, as a folder.
    [[nodiscard]] static FileURL messagesFolderURL(std::string_view name, const FileURL& base);
    /// `expandTilde` over the home folder and its "Attachments" and "StickerCache" folders.
    [[nodiscard]] static PathResolver homeAttachmentResolver(const FileURL& home);
    /// The stored path with "~" and "~/" expanded to the home path, when it names a regular,
    /// singly linked file (no final link) below one of the allowed folders; else no URL.
    [[nodiscard]] static std::optional<FileURL> expandTilde(std::string_view storedPath,
                                                            std::string_view homePath,
                                                            const std::vector<FileURL>& allowedFolders);
    /// The exhibit attachment of a database row, its file found by `locator`.
    [[nodiscard]] static Attachment makeAttachment(const MessagesDatabase::AttachmentRecord& record,
                                                   const AttachmentLocator& locator);

private:
    struct ChatCache {
        std::vector<MessagesDatabase::ChatRecord> list;
        std::unordered_map<std::string, MessagesDatabase::ChatRecord> byGUID;
    };
    /// The chat records, read once; the lock is held.
    const ChatCache& chatRecords();
    /// Each chat's message count and dates, read once; the lock is held.
    const std::unordered_map<std::int64_t, MessagesDatabase::Bounds>& chatBounds();
    [[nodiscard]] Participant member(const std::string& handle) const;
    /// Contact names by handle, for one read: a chat's few people write thousands of messages.
    using NameCache = std::unordered_map<std::string, std::optional<std::string>>;
    /// As `member`, asking the lookup once per handle of the cache.
    [[nodiscard]] Participant member(const std::string& handle, NameCache& names) const;
    [[nodiscard]] Participant owner(const MessagesDatabase::MessageRecord& record,
                                    const MessagesDatabase::ChatRecord& chat) const;
    /// The fields of an ordinary row's message, without its reactions, for the message to be
    /// built in place in its list; takes the record's texts and versions rather than copying them.
    [[nodiscard]] Message::Fields messageFields(MessagesDatabase::MessageRecord&& record,
                                                const MessagesDatabase::ChatRecord& chat,
                                                NameCache& names) const;
    [[nodiscard]] std::string rowKey(std::int64_t rowID) const;
    /// The message's attachments; in a damaged database also one for each attachment record it
    /// names or shows signs of that could not be read.
    [[nodiscard]] std::vector<Attachment> messageAttachments(const MessagesDatabase::MessageRecord& record,
                                                             const std::string& messageKey) const;
    /// Runs a read of the chat's message rows, handing each to its argument.
    using RowReader = std::function<void(const std::function<void(MessagesDatabase::MessageRecord&&)>&)>;
    /// Whether the message of an ordinary row, other than a reaction, is wanted; it may take the
    /// row's group event or count the row instead.
    using RowChoice = std::function<bool(MessagesDatabase::MessageRecord&)>;
    /// The chosen rows' messages, appended to `messages`, with the reactions among all the rows,
    /// by date, then row; the reactions that aim at none of them go to `stray` when given. The
    /// lock is held.
    void readMessages(const MessagesDatabase::ChatRecord& chat, const RowReader& rows,
                      const RowChoice& choose, std::vector<Message>& messages,
                      std::unordered_map<std::string, std::vector<ReactionEvent>>* stray = nullptr);
    [[nodiscard]] Conversation makeConversation(
        const MessagesDatabase::ChatRecord& chat,
        const std::unordered_map<std::int64_t, MessagesDatabase::Bounds>& bounds) const;

    SourceInfo m_info;
    std::optional<std::string> m_meHandle;
    ContactLookup m_contactLookup;
    AttachmentLocator m_attachmentLocator;
    std::filesystem::path m_databaseURL;
    std::optional<std::string> m_walIssue;
    std::optional<std::string> m_integrityProblem;
    std::unique_ptr<MessagesDatabase> m_database;
    /// The chats' senders read while opening, until the chat list takes them.
    std::optional<MessagesDatabase::SendersByChat> m_openingSenders;
    std::mutex m_lock;
    std::optional<ChatCache> m_chatCache;
    std::optional<MessagesDatabase::BoundsByChat> m_boundsCache;
    std::optional<std::vector<Conversation>> m_conversationCache;
    std::optional<std::vector<std::string>> m_cachedReadIssues;
};
}  // namespace pelliton

template <>
struct std::hash<pelliton::MessagesDBSource::AttachmentLocation> {
    std::size_t operator()(const pelliton::MessagesDBSource::AttachmentLocation& location) const noexcept {
        std::size_t seed = static_cast<std::size_t>(location.kind());
        if (location.url()) seed = seed * 31 + std::hash<pelliton::FileURL>{}(*location.url());
        return seed;
    }
};
