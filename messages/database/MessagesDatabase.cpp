#include "messages/database/MessagesDatabase.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "messages/database/AppleTimestamp.h"
#include "messages/database/SQLiteReaderError.h"
#include "messages/database/StatementBeside.h"
#include "messages/library/LibraryText.h"
#include "messages/sources/HandleIdentity.h"
#include "platform/Cancellation.h"
#include "platform/Filled.h"
#include "platform/Joined.h"
#include "platform/Unicode.h"

namespace pelliton {
namespace {
/// Lower-cased names of the schema objects of one type; empty when they cannot be read.
std::vector<std::string> schemaNames(SQLiteReader& reader, const std::string& sql) {
    return reader.query(sql, {}, [](const SQLiteRow& row) -> std::optional<std::string> {
        const auto name = row.string("name");
        return name ? std::optional(platform::Unicode::asciiLowercased(*name)) : std::nullopt;
    });
}

/// Runs a statement whose rows a reader collects itself.
template <class Reader>
void eachRow(SQLiteReader& reader, const std::string& sql, const std::vector<SQLiteValue>& arguments,
             Reader readRow) {
    (void)reader.query(sql, arguments, [&](const SQLiteRow& row) {
        readRow(row);
        return std::optional<bool>();
    });
}

constexpr std::string_view lineBreak = ",\n       ";

// clang-format off
constexpr std::string_view ownHandleSQL = R"(SELECT {} AS value, COUNT(*) AS n FROM message {} GROUP BY {})";

/// A date in seconds or nanoseconds since 2001 between 1970 and 2101, else NULL. Plain
/// comparisons only: abs() of the smallest integer is an error that would fail the whole query.
constexpr std::string_view plausibleDateSQL = R"(CASE WHEN typeof(m.date) IN ('integer','real') AND (m.date BETWEEN -978307200.0 AND 3187296000.0
     OR ((m.date < -1e11 OR m.date > 1e11) AND m.date BETWEEN -978307200.0 * 1e9 AND 3187296000.0 * 1e9)) THEN m.date END)";

constexpr std::string_view chatBoundsSQL = R"(SELECT cmj.chat_id AS chat_id, COUNT(*) AS n, MIN({}) AS first, MAX({}) AS last
FROM chat_message_join cmj JOIN message m ON m.ROWID = cmj.message_id
WHERE {} GROUP BY cmj.chat_id)";

constexpr std::string_view chatsSQL = R"(SELECT c.ROWID AS rowid, {}
FROM chat c WHERE NOT ({}) ORDER BY c.ROWID)";


constexpr std::string_view chatHandlesSQL = R"(SELECT chj.chat_id AS chat_id, h.id AS handle FROM chat_handle_join chj
JOIN handle h ON h.ROWID = chj.handle_id WHERE chj.handle_id NOT IN ({}) ORDER BY chj.chat_id, chj.rowid)";

constexpr std::string_view refusedMembersSQL = R"(SELECT chj.chat_id AS chat_id, COUNT(DISTINCT chj.handle_id) AS n
FROM chat_handle_join chj WHERE chj.handle_id IN ({}) GROUP BY chj.chat_id)";

constexpr std::string_view sendersSQL = R"(SELECT cmj.chat_id AS chat_id, h.id AS handle, MIN(m.ROWID) AS first FROM chat_message_join cmj
JOIN message m ON m.ROWID = cmj.message_id JOIN handle h ON h.ROWID = m.handle_id
WHERE m.handle_id > 0 AND m.handle_id NOT IN ({}) {} GROUP BY cmj.chat_id, h.id)";

constexpr std::string_view groupActionMembersSQL = R"(SELECT cmj.chat_id AS chat_id, h.id AS handle, MIN(m.ROWID) AS first FROM chat_message_join cmj
JOIN message m ON m.ROWID = cmj.message_id JOIN handle h ON h.ROWID = m.other_handle
WHERE m.item_type IN (1, 3) AND m.other_handle > 0 AND m.other_handle NOT IN ({}) GROUP BY cmj.chat_id, h.id)";

/// The text columns of a chat row that the conversation list reads.
constexpr std::array<std::string_view, 7> listedChatTexts{"guid",
                                                          "chat_identifier",
                                                          "display_name",
                                                          "service_name",
                                                          "group_id",
                                                          "last_addressed_handle",
                                                          "account_login"};

/// The columns (each followed by its separator), the four handle columns, the two joins and the order.
constexpr std::string_view messagesSQL = R"(SELECT m.ROWID AS rowid, {}{} AS handle, {} AS handle_refused,
       {} AS other_handle_id, {} AS other_handle_refused
FROM chat_message_join cmj
JOIN message m ON m.ROWID = cmj.message_id
{}
{}
WHERE cmj.chat_id = ?{}
ORDER BY {})";

/// The rows a windowed read leaves out: ordinary messages (the condition in the slot) with a
/// valid date, read as the reader reads it (nanoseconds beyond 1e11), outside the window. Anything
/// the condition cannot decide, NULL included, keeps the row.
constexpr std::string_view outsideWindowSQL = R"(
  AND NOT ifnull({} AND typeof(m.date) IN ('integer','real')
      AND (CASE WHEN m.date < -1e11 OR m.date > 1e11 THEN m.date / 1e9 ELSE m.date END) BETWEEN ?4 AND ?5
      AND (CASE WHEN m.date < -1e11 OR m.date > 1e11 THEN m.date / 1e9 ELSE m.date END) NOT BETWEEN ?2 AND ?3, 0))";

/// The rows a read of given messages leaves out: ordinary messages (the condition in the slot)
/// whose GUID is not in the JSON array ?2. Anything the condition cannot decide keeps the row.
constexpr std::string_view otherGUIDSQL = R"(
  AND (NOT ifnull({}, 0) OR m.guid IN (SELECT value FROM json_each(?2))))";

constexpr std::string_view attachmentsSQL = R"(SELECT maj.message_id AS message_id, maj.attachment_id AS attachment_id,
       a.ROWID AS rowid, {}, {},
       {}, {}, {}
FROM message_attachment_join maj
LEFT JOIN attachment a ON a.ROWID = maj.attachment_id
JOIN chat_message_join cmj ON cmj.message_id = maj.message_id{}
WHERE cmj.chat_id = ?{}
ORDER BY maj.message_id, maj.rowid)";
// clang-format on

/// The row numbers of the handles too long to read, so that no join ever carries such a handle.
const std::string& oversizedHandlesSQL() {
    static const std::string sql = "SELECT ROWID AS rowid FROM handle WHERE length(CAST(id AS BLOB)) > " +
                                   std::to_string(MessagesDatabase::maxListedTextBytes);
    return sql;
}

/// Hands the records of a long statement to their reader on a thread of its own, in order and a
/// run at a time, so the statement steps on while the records already read are used. A short
/// statement never starts the thread: its records are handed over at the end, on the caller's.
/// The reader's error, its cancellation included, comes back to the caller at the next run or at
/// `finish`; the caller's own error leaves the runs still queued unread.
class RecordHandOff {
public:
    using Record = MessagesDatabase::MessageRecord;

    explicit RecordHandOff(const std::function<void(Record&&)>& onRecord) : m_onRecord(onRecord) {
        m_run.reserve(runLength);
    }
    RecordHandOff(const RecordHandOff&) = delete;
    RecordHandOff& operator=(const RecordHandOff&) = delete;
    ~RecordHandOff() { stop(/*abandon=*/true); }

    void push(Record&& record) {
        m_run.push_back(std::move(record));
        if (m_run.size() == runLength) handOver();
    }

    /// The rest handed over, and every record used, once the statement has ended.
    void finish() {
        if (!m_reader.joinable()) {
            for (Record& record : m_run) m_onRecord(std::move(record));
            m_run.clear();
            return;
        }
        if (!m_run.empty()) handOver();
        stop(/*abandon=*/false);
        if (m_failure) std::rethrow_exception(m_failure);
    }

private:
    static constexpr std::size_t runLength = 256;
    static constexpr std::size_t runsQueued = 8;  // what is read ahead stays small

    void handOver() {
        if (!m_reader.joinable()) {
            m_reader = std::jthread([this, token = platform::currentStopToken()] { useRuns(token); });
        }
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_queued.size() < runsQueued || m_failure; });
        if (m_failure) {
            lock.unlock();
            stop(/*abandon=*/true);
            std::rethrow_exception(m_failure);
        }
        m_queued.push_back(std::move(m_run));
        // A run the reader is done with is filled again: fresh memory for each would cost a
        // page fault for every few records.
        if (m_spare.empty()) {
            m_run = {};
        } else {
            m_run = std::move(m_spare.back());
            m_spare.pop_back();
        }
        m_changed.notify_all();
        lock.unlock();
        m_run.reserve(runLength);
    }

    void useRuns(std::stop_token token) {
        const platform::TaskScope task(std::move(token));
        for (;;) {
            std::vector<Record> run;
            {
                std::unique_lock lock(m_mutex);
                m_changed.wait(lock, [this] { return !m_queued.empty() || m_ended; });
                if (m_queued.empty() || m_abandoned) return;
                run = std::move(m_queued.front());
                m_queued.pop_front();
                m_changed.notify_all();
            }
            try {
                for (Record& record : run) m_onRecord(std::move(record));
                run.clear();
                const std::lock_guard lock(m_mutex);
                m_spare.push_back(std::move(run));
            } catch (...) {
                const std::lock_guard lock(m_mutex);
                m_failure = std::current_exception();
                m_queued.clear();
                m_changed.notify_all();
                return;
            }
        }
    }

    /// Ends the reader's thread: after the queued runs when the statement ended, at once when
    /// either side failed.
    void stop(bool abandon) {
        if (!m_reader.joinable()) return;
        {
            const std::lock_guard lock(m_mutex);
            m_ended = true;
            m_abandoned = abandon;
            m_changed.notify_all();
        }
        m_reader.join();
    }

    const std::function<void(Record&&)>& m_onRecord;
    std::vector<Record> m_run;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::vector<Record>> m_queued;
    std::vector<std::vector<Record>> m_spare;
    bool m_ended = false;
    bool m_abandoned = false;
    std::exception_ptr m_failure;
    std::jthread m_reader;
};

/// The window a statement can apply: a bound that is not a number keeps every row (SQLite would
/// take it for NULL).
std::optional<MessagesDatabase::DateWindow> numericWindow(
    std::optional<MessagesDatabase::DateWindow> window) {
    if (window && (std::isnan(window->start) || std::isnan(window->end))) return std::nullopt;
    return window;
}

/// Stops a messages statement at its first record when the attachments could not be read beside it.
struct AttachmentsNotBeside {};

/// Beyond this many refused handles their row numbers are not written into the statements.
constexpr std::size_t maxListedOversizedHandles = 10'000;
}  // namespace

MessagesDatabase::MessagesDatabase(std::unique_ptr<SQLiteReader> reader) : m_reader(std::move(reader)) {}

std::unique_ptr<MessagesDatabase> MessagesDatabase::openCopy(const std::filesystem::path& url) {
    auto database = std::make_unique<MessagesDatabase>(SQLiteReader::openCopy(url, 3));
    database->validateSchema();
    return database;
}

std::unique_ptr<MessagesDatabase> MessagesDatabase::openInPlace(const std::filesystem::path& url) {
    auto database = std::make_unique<MessagesDatabase>(SQLiteReader::openInPlace(url));
    database->validateSchema();
    return database;
}

std::unique_ptr<MessagesDatabase> MessagesDatabase::openSibling() const {
    return std::make_unique<MessagesDatabase>(m_reader->openSibling());
}

void MessagesDatabase::validateSchema() {
    const auto problem = schemaProblem();
    if (!problem) return;
    if (m_reader->readsLog()) {
        // SQLite applies any log it finds; one from another database replaces this one's pages.
        try {
            m_reader->reopenWithoutLog();
            if (!schemaProblem()) return;
        } catch (const platform::Cancelled&) {
            throw;
        } catch (const std::exception&) {
            // The file alone is no more readable: the first problem stands.
        }
    }
    m_reader->close();
    throw MessagesDatabaseError::notAMessagesDatabase(*problem);
}

std::optional<std::string> MessagesDatabase::schemaProblem() {
    std::set<std::string> tables;
    try {
        for (auto& name : schemaNames(*m_reader, "SELECT name FROM sqlite_master WHERE type = 'table'")) {
            tables.insert(std::move(name));
        }
    } catch (const platform::Cancelled&) {
        throw;
    } catch (const std::exception&) {
        return "the database structure could not be read";
    }
    std::vector<std::string> missing;
    for (const auto table : requiredTables) {
        if (!tables.contains(platform::Unicode::asciiLowercased(table))) missing.emplace_back(table);
    }
    if (missing.empty()) return std::nullopt;
    if (missing.size() == requiredTables.size()) return std::string(emptyDatabaseReason);
    return "the table(s) " + platform::joined(missing, ", ") + " are missing";
}

bool MessagesDatabase::hasTable(std::string_view name) {
    return !m_reader
                ->query("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE",
                        {SQLiteValue::text(std::string(name))},
                        [](const SQLiteRow&) { return std::optional<bool>(true); })
                .empty();
}

std::string MessagesDatabase::ownHandleStatement(std::string_view column) {
    const std::string_view filter =
        m_reader->columns("message").contains("is_from_me") ? "WHERE is_from_me = 1" : "";
    return platform::filled(ownHandleSQL, {column, filter, column});
}

std::optional<std::string> MessagesDatabase::ownHandle() {
    try {
        if (!m_reader->tableExists("message")) return std::nullopt;
        const auto columns = m_reader->columns("message");
        OwnHandleTally tally;
        for (const std::string_view candidate : {"destination_caller_id", "account"}) {
            if (!columns.contains(std::string(candidate))) continue;
            try {
                eachRow(*m_reader, ownHandleStatement(candidate), {}, [&](const SQLiteRow& row) {
                    tallyOwnHandle(row, tally);
                });
            } catch (const platform::Cancelled&) {
                throw;
            } catch (const std::exception&) {
                // The rows read before the failure stay tallied.
            }
            if (!tally.empty()) break;
        }
        return chooseOwnHandle(tally);
    } catch (const platform::Cancelled&) {
        throw;  // opening stops for the user, not for the file
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::string MessagesDatabase::visibleMessageFilter(std::string_view alias) {
    const auto& columns = m_reader->columns("message");
    const std::string a(alias);
    std::vector<std::string> parts;
    if (columns.contains("associated_message_type")) {
        parts.push_back("(" + a + ".associated_message_type IS NULL OR " + a +
                        ".associated_message_type NOT BETWEEN 2000 AND 3999)");
    }
    if (columns.contains("item_type"))
        parts.push_back("(" + a + ".item_type IS NULL OR " + a + ".item_type = 0)");
    return parts.empty() ? "1" : platform::joined(parts, " AND ");
}

std::string MessagesDatabase::chatBoundsStatement() {
    const std::string_view date = m_reader->columns("message").contains("date") ? plausibleDateSQL : "NULL";
    return platform::filled(chatBoundsSQL, {date, date, visibleMessageFilter("m")});
}

MessagesDatabase::BoundsByChat MessagesDatabase::chatBounds() {
    BoundsByChat bounds;
    if (!hasTable("chat_message_join")) return bounds;
    eachRow(*m_reader, chatBoundsStatement(), {}, [&](const SQLiteRow& row) { readBoundsRow(row, bounds); });
    return bounds;
}

std::string MessagesDatabase::chatsStatement() {
    std::vector<std::string> columns;
    for (const std::string_view column : {"guid",
                                          "chat_identifier",
                                          "display_name",
                                          "service_name",
                                          "style",
                                          "group_id",
                                          "last_addressed_handle",
                                          "account_login"}) {
        columns.push_back(m_reader->selectExpression(column, "chat", "c"));
    }
    return platform::filled(chatsSQL, {platform::joined(columns, lineBreak), oversizedChatCondition()});
}

std::string MessagesDatabase::oversizedChatCondition() {
    const auto& present = m_reader->columns("chat");
    std::vector<std::string> tests;
    for (const std::string_view column : listedChatTexts) {
        if (!present.contains(std::string(column))) continue;
        tests.push_back("ifnull(length(CAST(c." + std::string(column) + " AS BLOB)), 0) > " +
                        std::to_string(maxListedTextBytes));
    }
    return tests.empty() ? "0" : platform::joined(tests, " OR ");
}

const std::string& MessagesDatabase::oversizedHandleRows() {
    if (m_oversizedHandleRows) return *m_oversizedHandleRows;
    // Finding them reads every handle whole, so it is done once, not in every statement.
    std::vector<std::string> rows;
    if (m_reader->tableExists("handle") && m_reader->columns("handle").contains("id")) {
        eachRow(*m_reader, oversizedHandlesSQL(), {}, [&](const SQLiteRow& row) {
            if (const auto rowid = row.int64("rowid")) rows.push_back(std::to_string(*rowid));
        });
    }
    m_oversizedHandleCount = static_cast<std::int64_t>(rows.size());
    m_oversizedHandleRows =
        rows.size() > maxListedOversizedHandles ? oversizedHandlesSQL() : platform::joined(rows, ", ");
    return *m_oversizedHandleRows;
}

std::optional<std::int64_t> MessagesDatabase::oversizedHandleCount() {
    try {
        (void)oversizedHandleRows();
        return m_oversizedHandleCount;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::int64_t> MessagesDatabase::oversizedChatCount() {
    if (!m_reader->tableExists("chat")) return 0;
    return count("SELECT count(*) AS n FROM chat c WHERE " + oversizedChatCondition());
}

std::vector<MessagesDatabase::ChatRecord> MessagesDatabase::chats(std::optional<SendersByChat> senders) {
    if (!hasTable("chat")) return {};
    auto records =
        m_reader->query(chatsStatement(), {}, [](const SQLiteRow& row) { return makeChatRecord(row); });
    auto members = chatHandles();
    const auto refused = refusedMemberCounts();
    const auto participants = senders ? std::move(*senders) : chatSenders();
    for (auto& record : records) {
        if (const auto found = members.find(record.rowID); found != members.end())
            record.handles = found->second;
        if (const auto found = refused.find(record.rowID); found != refused.end())
            record.refusedMembers = found->second;
        if (!record.isGroup()) continue;
        std::unordered_set<std::string> current;
        for (const auto& handle : record.handles) current.insert(HandleIdentity::canonical(handle));
        if (const auto found = participants.find(record.rowID); found != participants.end()) {
            for (const auto& handle : found->second) {
                if (!current.contains(HandleIdentity::canonical(handle)))
                    record.formerMembers.push_back(handle);
            }
        }
    }
    return records;
}

std::unordered_map<std::int64_t, std::vector<std::string>> MessagesDatabase::chatHandles() {
    std::unordered_map<std::int64_t, std::vector<std::string>> members;
    if (!m_reader->tableExists("chat_handle_join") || !m_reader->tableExists("handle") ||
        !columnsContainAll(m_reader->columns("chat_handle_join"), {"chat_id", "handle_id"}) ||
        !m_reader->columns("handle").contains("id")) {
        return members;
    }
    std::unordered_map<std::int64_t, std::unordered_set<std::string>> seen;
    eachRow(
        *m_reader, platform::filled(chatHandlesSQL, {oversizedHandleRows()}), {}, [&](const SQLiteRow& row) {
            readMemberRow(row, members, seen);
        });
    return members;
}

std::unordered_map<std::int64_t, std::int64_t> MessagesDatabase::refusedMemberCounts() {
    std::unordered_map<std::int64_t, std::int64_t> counts;
    // Only where handles were refused, which a sound database never has.
    if (!m_reader->tableExists("chat_handle_join") ||
        !columnsContainAll(m_reader->columns("chat_handle_join"), {"chat_id", "handle_id"}) ||
        oversizedHandleRows().empty()) {
        return counts;
    }
    eachRow(*m_reader,
            platform::filled(refusedMembersSQL, {oversizedHandleRows()}),
            {},
            [&](const SQLiteRow& row) {
                const auto chat = row.int64("chat_id");
                if (chat) counts[*chat] = row.int64("n").value_or(0);
            });
    return counts;
}

std::string MessagesDatabase::sendersStatement() {
    const std::string_view filter = m_reader->columns("message").contains("is_from_me")
                                        ? "AND (m.is_from_me IS NULL OR m.is_from_me = 0)"
                                        : "";
    return platform::filled(sendersSQL, {oversizedHandleRows(), filter});
}

MessagesDatabase::SendersByChat MessagesDatabase::chatSenders() {
    SendersByChat senders;
    const auto& messageColumns = m_reader->columns("message");
    if (!m_reader->tableExists("chat_message_join") || !m_reader->tableExists("handle") ||
        !messageColumns.contains("handle_id") || !m_reader->columns("handle").contains("id") ||
        !columnsContainAll(m_reader->columns("chat_message_join"), {"chat_id", "message_id"})) {
        return senders;
    }
    using Participants = std::unordered_map<std::int64_t, std::vector<ChatSender>>;
    const auto groupActionMembers = [](MessagesDatabase& database) {
        Participants rows;
        eachRow(*database.m_reader,
                platform::filled(groupActionMembersSQL, {database.oversizedHandleRows()}),
                {},
                [&](const SQLiteRow& row) { readParticipantRow(row, rows); });
        return rows;
    };
    // Two scans of every message: the group events' members are read beside the senders.
    const bool readsGroupActions =
        messageColumns.contains("other_handle") && messageColumns.contains("item_type");
    StatementBeside<Participants> beside;
    if (readsGroupActions) beside = StatementBeside<Participants>(*this, groupActionMembers);
    Participants participants;
    eachRow(*m_reader, sendersStatement(), {}, [&](const SQLiteRow& row) {
        readParticipantRow(row, participants);
    });
    if (readsGroupActions) {
        auto taken = beside.take();
        Participants members = taken ? std::move(*taken) : groupActionMembers(*this);
        for (auto& [chat, entries] : members) {
            auto& joined = participants[chat];
            joined.insert(joined.end(),
                          std::make_move_iterator(entries.begin()),
                          std::make_move_iterator(entries.end()));
        }
    }
    for (auto& [chat, entries] : participants) {
        std::stable_sort(entries.begin(), entries.end(), [](const ChatSender& a, const ChatSender& b) {
            return a.first != b.first ? a.first < b.first : a.handle < b.handle;
        });
        std::vector<std::string> handles;
        for (auto& entry : entries) handles.push_back(std::move(entry.handle));
        std::unordered_set<std::string> seen;
        senders[chat] = uniqueByCanonicalHandle(handles, seen);
    }
    return senders;
}

bool MessagesDatabase::senderJoinApplies() {
    return m_reader->tableExists("handle") && m_reader->columns("message").contains("handle_id") &&
           m_reader->columns("handle").contains("id");
}

std::string MessagesDatabase::messagesStatement(bool windowed) {
    return messagesStatement(windowed ? RowSelection{.window = DateWindow{}} : RowSelection{});
}

std::string MessagesDatabase::rowCondition(const RowSelection& selection) {
    const auto& columns = m_reader->columns("message");
    // Without a date every row is undated, so a window leaves none out; without a GUID column no
    // row has one, and the reader finds none of the GUIDs asked for.
    if (selection.window && columns.contains("date"))
        return platform::filled(outsideWindowSQL, {ordinaryRowCondition()});
    if (selection.guidList && columns.contains("guid"))
        return platform::filled(otherGUIDSQL, {ordinaryRowCondition()});
    return {};
}

std::string MessagesDatabase::messagesStatement(const RowSelection& selection) {
    struct Item {
        std::string_view column;
        bool guarded;
        std::string_view separator;
    };
    static constexpr Item items[] = {
        {"guid", false, ", "},
        {"text", false, ", "},
        {"attributedBody", true, ", "},
        {"date", false, lineBreak},
        {"date_read", false, ", "},
        {"date_delivered", false, ", "},
        {"date_edited", false, ", "},
        {"date_retracted", false, lineBreak},
        {"is_from_me", false, ", "},
        {"service", false, ", "},
        {"thread_originator_guid", false, lineBreak},
        {"associated_message_guid", false, ", "},
        {"associated_message_type", false, ", "},
        {"associated_message_emoji", false, lineBreak},
        {"item_type", false, ", "},
        {"cache_has_attachments", false, ", "},
        {"destination_caller_id", false, ", "},
        {"account", false, ", "},
        {"message_summary_info", true, lineBreak},
        {"group_title", false, ", "},
        {"group_action_type", false, lineBreak},
    };
    const bool senderJoin = senderJoinApplies();
    const bool otherJoin = senderJoin && m_reader->columns("message").contains("other_handle");
    std::string columns;
    for (const Item& item : items) {
        columns += item.guarded ? guardedBlobColumn(item.column, m_reader->columns("message"))
                                : m_reader->selectExpression(item.column, "message", "m");
        columns += item.separator;
    }
    // Ordering by a date column the table lacks would fail the whole statement.
    const bool hasDate = m_reader->columns("message").contains("date");
    // A refused handle is never read; the row only tells that it names one, so that the person
    // is absent rather than taken for somebody else.
    const std::string senderJoinSQL = platform::filled(
        "LEFT JOIN handle h ON h.ROWID = m.handle_id AND h.ROWID NOT IN ({})", {oversizedHandleRows()});
    const std::string senderRefusedSQL = platform::filled("m.handle_id IN ({})", {oversizedHandleRows()});
    const std::string otherJoinSQL = platform::filled(
        "LEFT JOIN handle oh ON oh.ROWID = m.other_handle AND oh.ROWID NOT IN ({})", {oversizedHandleRows()});
    const std::string otherRefusedSQL = platform::filled("m.other_handle IN ({})", {oversizedHandleRows()});
    const std::string condition = rowCondition(selection);
    return platform::filled(messagesSQL,
                            {columns,
                             senderJoin ? "h.id" : "NULL",
                             senderJoin ? senderRefusedSQL : "0",
                             otherJoin ? "oh.id" : "NULL",
                             otherJoin ? otherRefusedSQL : "0",
                             senderJoin ? senderJoinSQL : "",
                             otherJoin ? otherJoinSQL : "",
                             condition,
                             hasDate ? "m.date, m.ROWID" : "m.ROWID"});
}

std::string MessagesDatabase::ordinaryRowCondition() {
    // Only values the reader would certainly take for 0 and for a type outside 2000…3999: a
    // value of another storage class keeps its row.
    const auto& columns = m_reader->columns("message");
    std::vector<std::string> parts;
    if (columns.contains("item_type"))
        parts.emplace_back("(m.item_type IS NULL OR (typeof(m.item_type) = 'integer' AND m.item_type = 0))");
    if (columns.contains("associated_message_type")) {
        parts.emplace_back(
            "(m.associated_message_type IS NULL OR (typeof(m.associated_message_type) = 'integer' AND "
            "m.associated_message_type NOT BETWEEN 2000 AND 3999))");
    }
    return parts.empty() ? "1" : platform::joined(parts, " AND ");
}

std::vector<MessagesDatabase::MessageRecord> MessagesDatabase::messages(std::int64_t chat) {
    std::vector<MessageRecord> records;
    eachMessage(chat, [&](MessageRecord&& record) { records.push_back(std::move(record)); });
    return records;
}

void MessagesDatabase::eachMessage(std::int64_t chat, const std::function<void(MessageRecord&&)>& onRecord) {
    eachMessage(chat, std::nullopt, onRecord);
}

void MessagesDatabase::eachMessage(std::int64_t chat, std::optional<DateWindow> window,
                                   const std::function<void(MessageRecord&&)>& onRecord) {
    eachMessage(chat, RowSelection{.window = numericWindow(window)}, onRecord);
}

void MessagesDatabase::eachMessageWithGUIDs(std::int64_t chat, const std::vector<std::string>& guids,
                                            const std::function<void(MessageRecord&&)>& onRecord) {
    if (!hasTable("message") || !m_reader->columns("message").contains("guid")) return;
    // One bound text however many GUIDs: a list of placeholders would meet the statement limits.
    // A GUID that is not valid UTF-8 is written changed and so matches no row.
    const std::string list =
        nlohmann::json(guids).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    eachMessage(chat, RowSelection{.guidList = list}, onRecord);
}

void MessagesDatabase::eachMessage(std::int64_t chat, const RowSelection& selection,
                                   const std::function<void(MessageRecord&&)>& onRecord) {
    if (!hasTable("message") || !hasTable("chat_message_join")) return;
    const auto arguments = chatArguments(chat, selection);
    // The attachments' statement runs beside the messages' own, which needs its rows from the
    // first record on; when it cannot, the messages are read again after it, as one would.
    StatementBeside<AttachmentsByMessage> beside(*this, [chat, selection](MessagesDatabase& database) {
        return database.attachments(chat, selection);
    });
    std::optional<AttachmentsByMessage> byMessage;
    const auto readMessages = [&] {
        std::unordered_set<std::int64_t> read;
        RecordHandOff handOff(onRecord);
        eachRow(*m_reader, messagesStatement(selection), arguments, [&](const SQLiteRow& row) {
            auto record = makeMessageRecord(row, read);
            if (!record) return;
            if (!byMessage) {
                byMessage = beside.take();
                if (!byMessage) throw AttachmentsNotBeside();
            }
            if (const auto found = byMessage->find(record->rowID); found != byMessage->end()) {
                record->attachments = std::move(found->second);
            }
            handOff.push(std::move(*record));
        });
        handOff.finish();
    };
    try {
        readMessages();
    } catch (const AttachmentsNotBeside&) {
        byMessage = attachments(chat, selection);
        readMessages();
    }
    // Without a record the attachments were never needed, yet their failure is still the read's.
    if (!byMessage && !beside.take()) (void)attachments(chat, selection);
}

std::string MessagesDatabase::attachmentsStatement(bool windowed) {
    return attachmentsStatement(windowed ? RowSelection{.window = DateWindow{}} : RowSelection{});
}

std::string MessagesDatabase::attachmentsStatement(const RowSelection& selection) {
    const auto plain = [&](std::string_view column) {
        return m_reader->selectExpression(column, "attachment", "a");
    };
    // The messages statement's own condition: attachments go only to the rows it yields.
    const std::string condition = rowCondition(selection);
    return platform::filled(attachmentsSQL,
                            {plain("guid"),
                             plain("filename"),
                             plain("mime_type"),
                             plain("total_bytes"),
                             plain("transfer_name"),
                             condition.empty() ? "" : "\nJOIN message m ON m.ROWID = maj.message_id",
                             condition});
}

std::vector<SQLiteValue> MessagesDatabase::chatArguments(std::int64_t chat,
                                                         std::optional<DateWindow> window) {
    std::vector<SQLiteValue> arguments{SQLiteValue::integer(chat)};
    if (window) {
        // A second of slack on each side: the statement's arithmetic need not round as the
        // reader's does, and the reader applies the window exactly.
        const auto [lowest, highest] = AppleTimestamp::validRange();
        arguments.push_back(SQLiteValue::real(window->start - 1));
        arguments.push_back(SQLiteValue::real(window->end + 1));
        arguments.push_back(SQLiteValue::real(lowest + 1));
        arguments.push_back(SQLiteValue::real(highest - 1));
    }
    return arguments;
}

std::vector<SQLiteValue> MessagesDatabase::chatArguments(std::int64_t chat, const RowSelection& selection) {
    if (selection.guidList) return {SQLiteValue::integer(chat), SQLiteValue::text(*selection.guidList)};
    return chatArguments(chat, selection.window);
}

MessagesDatabase::AttachmentsByMessage MessagesDatabase::attachments(std::int64_t chat,
                                                                     std::optional<DateWindow> window) {
    return attachments(chat, RowSelection{.window = numericWindow(window)});
}

MessagesDatabase::AttachmentsByMessage MessagesDatabase::attachments(std::int64_t chat,
                                                                     const RowSelection& selection) {
    AttachmentsByMessage byMessage;
    if (!m_reader->tableExists("attachment") || !m_reader->tableExists("message_attachment_join") ||
        !columnsContainAll(m_reader->columns("message_attachment_join"), {"message_id", "attachment_id"})) {
        return byMessage;
    }
    PairSet read;
    eachRow(*m_reader,
            attachmentsStatement(selection),
            chatArguments(chat, selection),
            [&](const SQLiteRow& row) { makeAttachmentRecord(row, read, byMessage); });
    return byMessage;
}

std::optional<std::string> MessagesDatabase::viewWarnings() {
    std::vector<std::string> views;
    try {
        views = schemaNames(*m_reader, "SELECT name FROM sqlite_master WHERE type = 'view'");
    } catch (const std::exception&) {
        // No list of views: nothing to warn about.
    }
    std::vector<std::string> named;
    for (const std::string table : {"handle", "chat_handle_join", "attachment", "message_attachment_join"}) {
        if (std::find(views.begin(), views.end(), table) != views.end() && !m_reader->tableExists(table)) {
            named.push_back(table);
        }
    }
    if (named.empty()) return std::nullopt;
    return platform::filled(LibraryText::viewsInPlaceOfTables, {platform::joined(named, ", ")});
}

std::optional<std::int64_t> MessagesDatabase::joinedRowCount(std::int64_t chat) {
    try {
        const auto counts = m_reader->query("SELECT count(*) AS n FROM chat_message_join WHERE chat_id = ?",
                                            {SQLiteValue::integer(chat)},
                                            [](const SQLiteRow& row) { return row.int64("n"); });
        return counts.empty() ? std::nullopt : std::optional(counts.front());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::int64_t> MessagesDatabase::messageCount() {
    return count("SELECT count(*) AS n FROM message");
}

std::optional<std::int64_t> MessagesDatabase::count(const std::string& sql) {
    try {
        const auto counts = m_reader->query(sql, {}, [](const SQLiteRow& row) { return row.int64("n"); });
        return counts.empty() ? std::nullopt : std::optional(counts.front());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

bool MessagesDatabase::columnsContainAll(const std::set<std::string>& columns,
                                         const std::vector<std::string_view>& names) {
    return std::all_of(names.begin(), names.end(), [&](std::string_view name) {
        return columns.contains(std::string(name));
    });
}
}  // namespace pelliton
