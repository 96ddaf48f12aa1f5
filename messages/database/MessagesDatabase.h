#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "messages/database/SQLiteReader.h"
#include "messages/database/SQLiteRow.h"
#include "messages/database/SQLiteValue.h"
#include "messages/records/Date.h"
#include "messages/records/MessageVersion.h"
#include "platform/HashAll.h"
#include "platform/PropertyList.h"

namespace pelliton {
/// A file that is not a usable Messages database.
class MessagesDatabaseError : public std::runtime_error {
public:
    enum class Case { notAMessagesDatabase };
    [[nodiscard]] static MessagesDatabaseError notAMessagesDatabase(std::string reason);
    [[nodiscard]] Case kind() const noexcept { return m_kind; }
    [[nodiscard]] const std::string& reason() const noexcept { return m_reason; }
    /// "Not a readable Messages database: " and the reason.
    [[nodiscard]] std::string description() const { return what(); }
    friend bool operator==(const MessagesDatabaseError& left, const MessagesDatabaseError& right) {
        return left.m_kind == right.m_kind && left.m_reason == right.m_reason;
    }

private:
    MessagesDatabaseError(Case kind, std::string reason);
    Case m_kind;
    std::string m_reason;
};

/// The SQL layer over one Messages database, with its records and the pure functions that turn
/// result rows into them. No statement names a column the file lacks: an absent column is
/// selected as NULL. No row reader throws: a row without its key values is skipped.
class MessagesDatabase {
public:
    /// The limit above which a blob column is held back by the query and only its size read.
    static constexpr std::int64_t blobLimit = 67108864;
    static constexpr std::int64_t maxBlobBytes = blobLimit;
    /// The tables every Messages database has.
    static constexpr std::array<std::string_view, 3> requiredTables{"message", "chat", "chat_message_join"};
    /// The reason of `notAMessagesDatabase` for a file without any of the required tables.
    static constexpr std::string_view emptyDatabaseReason = "the database is empty";
    /// Handles, and the texts of a chat row, longer than this many bytes are not read: real ones
    /// are far shorter, and a huge one would cost its size again for every row joined to it.
    static constexpr std::int64_t maxListedTextBytes = 1024;

    /// One row of the `chat` table with its members.
    struct ChatRecord {
        std::int64_t rowID = 0;
        std::string guid{};
        std::optional<std::string> chatIdentifier{};
        std::optional<std::string> displayName{};
        std::optional<std::string> serviceName{};
        std::optional<std::int64_t> style{};
        std::vector<std::string> handles{};
        std::optional<std::string> groupID{};
        std::optional<std::string> ownHandle{};
        std::vector<std::string> formerMembers{};
        /// Members whose handle was refused for its length: not in `handles`, yet members.
        std::int64_t refusedMembers = 0;

        /// Style 43 when a style is stored; else a non-empty name or more than one member, the
        /// refused ones included.
        [[nodiscard]] bool isGroup() const;
        /// The handle of the chat's only member; none when it has another, also a refused one.
        [[nodiscard]] std::optional<std::string> singleMemberHandle() const;
        friend bool operator==(const ChatRecord&, const ChatRecord&) = default;
    };

    /// One row of the `attachment` table.
    struct AttachmentRecord {
        std::int64_t rowID = 0;
        std::optional<std::string> guid{};
        std::optional<std::string> storedPath{};
        std::optional<std::string> mimeType{};
        std::optional<std::int64_t> totalBytes{};
        std::optional<std::string> transferName{};
        /// The join row names this attachment row (`rowID`), which could not be read.
        bool isLost = false;
        friend bool operator==(const AttachmentRecord&, const AttachmentRecord&) = default;
    };

    /// One row of the `message` table.
    struct MessageRecord {
        std::int64_t rowID = 0;
        std::optional<std::string> guid{};
        /// The stored GUID is not valid text (`guid` holds it repaired): the row looks damaged.
        bool guidIsDamaged = false;
        std::string text{};
        std::optional<Date> date{};
        std::optional<Date> dateRead{};
        std::optional<Date> dateDelivered{};
        std::optional<Date> dateEdited{};
        std::optional<Date> dateRetracted{};
        bool isFromMe = false;
        std::optional<std::string> service{};
        std::optional<std::string> handle{};
        /// The row names a sender whose handle was refused for its length (`handle` is absent).
        bool handleRefused = false;
        std::optional<std::string> threadOriginatorGUID{};
        bool hasAttributedBody = false;
        std::optional<std::string> associatedMessageGUID{};
        std::int64_t associatedMessageType = 0;
        std::optional<std::string> associatedMessageEmoji{};
        std::int64_t itemType = 0;
        /// The row says it has attachments (`cache_has_attachments`).
        bool cacheHasAttachments = false;
        std::vector<AttachmentRecord> attachments{};
        std::int64_t groupActionType = 0;
        std::optional<std::string> groupTitle{};
        std::optional<std::string> otherHandle{};
        /// The row names another party whose handle was refused (`otherHandle` is absent).
        bool otherHandleRefused = false;
        std::optional<std::string> ownHandle{};
        std::vector<MessageVersion> previousVersions{};
        bool bodyUndecodable = false;
        bool oversizedData = false;

        [[nodiscard]] bool isReaction() const;
        [[nodiscard]] bool isUnsent() const;
        [[nodiscard]] bool isEdited() const;
        /// An attachment whose record was read (a lost one is not).
        [[nodiscard]] bool hasReadAttachments() const;
        [[nodiscard]] std::optional<std::string> associatedTargetGUID() const;
        [[nodiscard]] std::int64_t associatedPartIndex() const;
        friend bool operator==(const MessageRecord&, const MessageRecord&) = default;
    };

    /// A (message, attachment) row-ID pair of the join table, to skip repeated join rows.
    struct Pair {
        std::int64_t message = 0;
        std::int64_t attachment = 0;
        friend bool operator==(const Pair&, const Pair&) = default;
    };

    /// A chat's message count and first and last dates.
    struct Bounds {
        std::int64_t count = 0;
        std::optional<Date> first{};
        std::optional<Date> last{};
        friend bool operator==(const Bounds&, const Bounds&) = default;
    };

    /// The dates, in seconds since 2001 and both included, of the messages a read keeps; an open
    /// end is an infinity.
    struct DateWindow {
        Date start = 0;
        Date end = 0;
        friend bool operator==(const DateWindow&, const DateWindow&) = default;
    };

    /// A handle that wrote in a chat, with the row where it first appeared.
    struct ChatSender {
        std::int64_t first = 0;
        std::string handle{};
        friend bool operator==(const ChatSender&, const ChatSender&) = default;
    };

    struct PairHasher {
        std::size_t operator()(const Pair& pair) const noexcept {
            return platform::hashAll(pair.message, pair.attachment);
        }
    };
    using PairSet = std::unordered_set<Pair, PairHasher>;
    using AttachmentsByMessage = std::unordered_map<std::int64_t, std::vector<AttachmentRecord>>;
    using OwnHandleTally = std::unordered_map<std::string, std::int64_t>;
    using BoundsByChat = std::unordered_map<std::int64_t, Bounds>;
    using SendersByChat = std::unordered_map<std::int64_t, std::vector<std::string>>;

    /// Opens a private copy of the file (3 copy attempts) and checks its tables. Throws
    /// `SQLiteReaderError` or `MessagesDatabaseError`; nothing stays open on failure.
    [[nodiscard]] static std::unique_ptr<MessagesDatabase> openCopy(const std::filesystem::path& url);
    /// As `openCopy` for a file that is already private, without copying.
    [[nodiscard]] static std::unique_ptr<MessagesDatabase> openInPlace(const std::filesystem::path& url);
    /// Around an opened reader; the caller runs `validateSchema` next.
    explicit MessagesDatabase(std::unique_ptr<SQLiteReader> reader);

    [[nodiscard]] SQLiteReader& reader() { return *m_reader; }
    /// The same file on a second connection (`SQLiteReader::openSibling`), for statements another
    /// thread runs meanwhile; it must be gone before this database closes.
    [[nodiscard]] std::unique_ptr<MessagesDatabase> openSibling() const;
    /// Throws `MessagesDatabaseError` when a required table is missing, closing the reader first.
    /// A "-wal" that hides the tables of a Messages database (it belongs to another database)
    /// is left unread, and the reader's "-wal" issue says so. `platform::Cancelled` passes through.
    void validateSchema();
    /// Whether a table of that name exists, in any case; throws when the test fails.
    [[nodiscard]] bool hasTable(std::string_view name);
    /// The owner's handle from the sent messages' own-handle columns; throws only
    /// `platform::Cancelled`.
    [[nodiscard]] std::optional<std::string> ownHandle();
    /// The SQL condition of an ordinary message (no reaction, no group event) of alias `alias`.
    [[nodiscard]] std::string visibleMessageFilter(std::string_view alias);
    [[nodiscard]] BoundsByChat chatBounds();
    /// The chats with their members; `senders`, when given, is what `chatSenders` returns.
    [[nodiscard]] std::vector<ChatRecord> chats(std::optional<SendersByChat> senders = std::nullopt);
    [[nodiscard]] std::unordered_map<std::int64_t, std::vector<std::string>> chatHandles();
    /// How many members of each chat have a handle refused for its length.
    [[nodiscard]] std::unordered_map<std::int64_t, std::int64_t> refusedMemberCounts();
    [[nodiscard]] SendersByChat chatSenders();
    [[nodiscard]] std::vector<MessageRecord> messages(std::int64_t chat);
    /// The records of `messages`, in the same order, handed over one at a time so a reader
    /// that keeps only what it builds from them never holds the whole chat twice.
    void eachMessage(std::int64_t chat, const std::function<void(MessageRecord&&)>& onRecord);
    /// As `eachMessage`, leaving out the rows of ordinary messages (neither reactions nor group
    /// events) whose valid date lies outside the window by more than a second; every other row
    /// comes as before, so a reader that applies the window itself gets the same result.
    void eachMessage(std::int64_t chat, std::optional<DateWindow> window,
                     const std::function<void(MessageRecord&&)>& onRecord);
    /// As `eachMessage`, leaving out the rows of ordinary messages whose GUID is none of `guids`,
    /// whatever their date; nothing of them without a GUID column.
    void eachMessageWithGUIDs(std::int64_t chat, const std::vector<std::string>& guids,
                              const std::function<void(MessageRecord&&)>& onRecord);
    /// The chat's rows in the join table (an upper bound of its messages); nullopt when the
    /// count fails.
    [[nodiscard]] std::optional<std::int64_t> joinedRowCount(std::int64_t chat);
    /// With a window, only those of the rows the windowed `eachMessage` hands over.
    [[nodiscard]] AttachmentsByMessage attachments(std::int64_t chat,
                                                   std::optional<DateWindow> window = std::nullopt);
    /// The warning about optional tables that are views; never throws.
    [[nodiscard]] std::optional<std::string> viewWarnings();
    /// The number of message rows; none when it cannot be read.
    [[nodiscard]] std::optional<std::int64_t> messageCount();
    /// Handles and chat rows left unread for a text over `maxListedTextBytes`; none when the
    /// count cannot be read.
    [[nodiscard]] std::optional<std::int64_t> oversizedHandleCount();
    [[nodiscard]] std::optional<std::int64_t> oversizedChatCount();
    [[nodiscard]] const std::optional<std::string>& walIssue() const { return m_reader->walIssue(); }
    /// Whether every name is in the (lower-cased) column set.
    [[nodiscard]] static bool columnsContainAll(const std::set<std::string>& columns,
                                                const std::vector<std::string_view>& names);

    // The statements, built from the columns the file has.
    [[nodiscard]] std::string chatBoundsStatement();
    [[nodiscard]] std::string chatsStatement();
    /// True for a chat row (alias c) with a listed text over `maxListedTextBytes`.
    [[nodiscard]] std::string oversizedChatCondition();
    [[nodiscard]] std::string sendersStatement();
    /// Windowed: with the condition of the windowed `eachMessage`, its bounds in ?2 and ?3 and the
    /// valid dates' bounds in ?4 and ?5.
    [[nodiscard]] std::string messagesStatement(bool windowed = false);
    /// Windowed: only the attachments of the rows the windowed messages statement yields, with
    /// the same arguments.
    [[nodiscard]] std::string attachmentsStatement(bool windowed = false);
    /// True for a message row (alias m) that is certainly neither a reaction nor a group event.
    [[nodiscard]] std::string ordinaryRowCondition();
    /// The own-handle statement of one candidate column.
    [[nodiscard]] std::string ownHandleStatement(std::string_view column);

    // Row readers.
    [[nodiscard]] static std::optional<ChatRecord> makeChatRecord(const SQLiteRow& row);
    /// `read` holds the message row IDs already read: the first row of a message wins.
    [[nodiscard]] static std::optional<MessageRecord> makeMessageRecord(
        const SQLiteRow& row, std::unordered_set<std::int64_t>& read);
    /// Appends the row's attachment to its message's array unless the pair was seen.
    static void makeAttachmentRecord(const SQLiteRow& row, PairSet& read, AttachmentsByMessage& byMessage);
    static void readBoundsRow(const SQLiteRow& row, std::unordered_map<std::int64_t, Bounds>& bounds);
    /// Appends the member unless the chat already lists exactly that text.
    static void readMemberRow(const SQLiteRow& row,
                              std::unordered_map<std::int64_t, std::vector<std::string>>& members,
                              std::unordered_map<std::int64_t, std::unordered_set<std::string>>& seen);
    static void readParticipantRow(const SQLiteRow& row,
                                   std::unordered_map<std::int64_t, std::vector<ChatSender>>& participants);

    // The owner's handle.
    static void tallyOwnHandle(const SQLiteRow& row, OwnHandleTally& counts);
    /// Phone numbers first, then the larger count, then the text that sorts first.
    [[nodiscard]] static bool ownHandlePrecedes(const std::pair<std::string, std::int64_t>& a,
                                                const std::pair<std::string, std::int64_t>& b);
    /// The first key of the tally under `ownHandlePrecedes`; none for an empty tally.
    [[nodiscard]] static std::optional<std::string> chooseOwnHandle(const OwnHandleTally& counts);

    // Pure helpers of the queries.
    [[nodiscard]] static std::optional<std::string> normalizeHandle(std::optional<std::string_view> value);
    /// The handles whose canonical form is not yet in `seen`, unchanged and in order.
    [[nodiscard]] static std::vector<std::string> uniqueByCanonicalHandle(
        const std::vector<std::string>& handles, std::unordered_set<std::string>& seen);
    /// The select-list fragment reading column `name` of alias `m` only up to `blobLimit`,
    /// with its size in `name_size`; two NULLs when `columns` (lower-cased) lacks it.
    [[nodiscard]] static std::string guardedBlobColumn(std::string_view name,
                                                       const std::set<std::string>& columns);
    [[nodiscard]] static std::string associatedTargetGUID(std::string_view guid);
    [[nodiscard]] static std::int64_t associatedPartIndex(std::string_view guid);
    /// An INTEGER or FLOAT column as a double; nothing for any other value.
    [[nodiscard]] static std::optional<double> numericValue(const SQLiteRow& row, std::string_view name);

    // Earlier versions of an edited message.
    [[nodiscard]] static std::vector<MessageVersion> decodeSummaryInfo(std::span<const std::uint8_t> bytes,
                                                                       std::string_view currentText);
    [[nodiscard]] static std::optional<MessageVersion> makeMessageVersion(
        const platform::PropertyList::Dictionary& entry);
    [[nodiscard]] static bool summaryKeyPrecedes(std::string_view a, std::string_view b);

private:
    /// Which rows of ordinary messages a chat's statements hand over; reactions and group events
    /// always come. Neither field: every row.
    struct RowSelection {
        std::optional<DateWindow> window{};     // those dated in it, with a second's slack
        std::optional<std::string> guidList{};  // those whose GUID is in this JSON array of texts
    };

    [[nodiscard]] bool senderJoinApplies();
    /// The arguments of the chat's statements; the window's bounds when it has one.
    [[nodiscard]] static std::vector<SQLiteValue> chatArguments(std::int64_t chat,
                                                                std::optional<DateWindow> window);
    [[nodiscard]] static std::vector<SQLiteValue> chatArguments(std::int64_t chat,
                                                                const RowSelection& selection);
    /// The selection's condition on a message row (alias m), to follow the chat's own.
    [[nodiscard]] std::string rowCondition(const RowSelection& selection);
    [[nodiscard]] std::string messagesStatement(const RowSelection& selection);
    [[nodiscard]] std::string attachmentsStatement(const RowSelection& selection);
    void eachMessage(std::int64_t chat, const RowSelection& selection,
                     const std::function<void(MessageRecord&&)>& onRecord);
    [[nodiscard]] AttachmentsByMessage attachments(std::int64_t chat, const RowSelection& selection);
    /// Why the database is not a Messages database; none when it has every required table.
    [[nodiscard]] std::optional<std::string> schemaProblem();
    /// The "n" of a counting statement; none when it fails.
    [[nodiscard]] std::optional<std::int64_t> count(const std::string& sql);
    /// The row numbers of the handles over `maxListedTextBytes`, joined by ", " (a statement
    /// finding them when there are very many); read once.
    [[nodiscard]] const std::string& oversizedHandleRows();
    std::unique_ptr<SQLiteReader> m_reader;
    std::optional<std::string> m_oversizedHandleRows;
    std::int64_t m_oversizedHandleCount = 0;
};
}  // namespace pelliton

template <>
struct std::hash<pelliton::MessagesDatabase::AttachmentRecord> {
    std::size_t operator()(const pelliton::MessagesDatabase::AttachmentRecord& r) const noexcept {
        return platform::hashAll(r.rowID, r.guid, r.storedPath, r.mimeType, r.totalBytes, r.transferName);
    }
};

template <>
struct std::hash<pelliton::MessagesDatabase::ChatRecord> {
    std::size_t operator()(const pelliton::MessagesDatabase::ChatRecord& r) const noexcept {
        return platform::hashAll(r.rowID,
                                 r.guid,
                                 r.chatIdentifier,
                                 r.displayName,
                                 r.serviceName,
                                 r.style,
                                 r.handles,
                                 r.groupID,
                                 r.ownHandle,
                                 r.formerMembers);
    }
};

template <>
struct std::hash<pelliton::MessagesDatabase::MessageRecord> {
    std::size_t operator()(const pelliton::MessagesDatabase::MessageRecord& r) const noexcept {
        return platform::hashAll(r.rowID,
                                 r.guid,
                                 r.text,
                                 r.date,
                                 r.dateRead,
                                 r.dateDelivered,
                                 r.dateEdited,
                                 r.dateRetracted,
                                 r.isFromMe,
                                 r.service,
                                 r.handle,
                                 r.threadOriginatorGUID,
                                 r.hasAttributedBody,
                                 r.associatedMessageGUID,
                                 r.associatedMessageType,
                                 r.associatedMessageEmoji,
                                 r.itemType,
                                 r.attachments,
                                 r.groupActionType,
                                 r.groupTitle,
                                 r.otherHandle,
                                 r.ownHandle,
                                 r.previousVersions,
                                 r.bodyUndecodable,
                                 r.oversizedData);
    }
};
