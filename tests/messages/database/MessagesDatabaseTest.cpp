/*
 * Exercises MessagesDatabase against small SQLite files that each test writes itself, from the
 * schema check and the SQL text it generates to the records, counts and warnings it returns. Most
 * tests pass SQL to the fixture, which writes a fresh file and opens it in place; those that need
 * a known file name, a private copy or a stray log beside the file build the database themselves.
 * The statement tests compare whole strings, so any change of wording or spacing in the generated
 * SQL has to be repeated here. The last tests cover cancellation and reads on a second connection,
 * where the result must be the same whether or not that connection opens.
 */
#include "messages/database/MessagesDatabase.h"

#include <algorithm>
#include <stop_token>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "messages/database/StatementBeside.h"
#include "platform/Cancellation.h"
#include "tests/messages/database/DatabaseFixtures.h"

using namespace pelliton;
using pelliton::testing::makeDatabase;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

namespace {
// Holds every column the generated statements look for except cache_has_attachments, which is why
// the expected text selects NULL under that name. Adding or dropping a column changes the exact
// strings compared below. The text ends in a semicolon, so tests can append their INSERT
// statements directly.
constexpr const char* fullSchema =
    R"(
    CREATE TABLE message (ROWID INTEGER PRIMARY KEY, guid TEXT, text TEXT, attributedBody BLOB,
        date INTEGER, date_read INTEGER, date_delivered INTEGER, date_edited INTEGER,
        date_retracted INTEGER, is_from_me INTEGER, service TEXT, thread_originator_guid TEXT,
        associated_message_guid TEXT, associated_message_type INTEGER, associated_message_emoji TEXT,
        item_type INTEGER, destination_caller_id TEXT, account TEXT, message_summary_info BLOB,
        group_title TEXT, group_action_type INTEGER, handle_id INTEGER, other_handle INTEGER);
    CREATE TABLE chat (ROWID INTEGER PRIMARY KEY, guid TEXT, chat_identifier TEXT, display_name TEXT,
        service_name TEXT, style INTEGER, group_id TEXT, last_addressed_handle TEXT, account_login TEXT);
    CREATE TABLE chat_message_join (chat_id INTEGER, message_id INTEGER);
    CREATE TABLE handle (ROWID INTEGER PRIMARY KEY, id TEXT);
    CREATE TABLE chat_handle_join (chat_id INTEGER, handle_id INTEGER);
    CREATE TABLE attachment (ROWID INTEGER PRIMARY KEY, guid TEXT, filename TEXT, mime_type TEXT,
        total_bytes INTEGER, transfer_name TEXT);
    CREATE TABLE message_attachment_join (message_id INTEGER, attachment_id INTEGER);)";

// Gives each test a way to turn SQL into an opened database or into the message of the error that
// opening it raised. Files go in the folder supplied by the base fixture.
class MessagesDatabaseTest : public pelliton::testing::PrivateFolderTest {
protected:
    // Numbers each file, so one test can hold several databases open at once without one
    // overwriting another. Opening also checks the schema, so the SQL must create message, chat
    // and chat_message_join, or this throws.
    std::unique_ptr<MessagesDatabase> open(const std::string& sql) {
        const fs::path file = folder() / ("chat" + std::to_string(++m_count) + ".db");
        makeDatabase(file, sql);
        return MessagesDatabase::openInPlace(file);
    }
    // Turns the outcome into a string, so that a wrong message and an unexpected success both show
    // up as a plain text mismatch. Only MessagesDatabaseError is caught; another exception type
    // escapes and fails the test.
    std::string failure(const std::string& sql) {
        try {
            (void)open(sql);
        } catch (const MessagesDatabaseError& error) {
            return error.what();
        }
        // Reached only when no exception was thrown; it differs from every message the tests
        // expect.
        return "opened";
    }

private:
    // Incremented before use, so the first file is chat1.db and cannot collide with the chat.db
    // that some tests create in the same folder.
    int m_count = 0;
};
}  // namespace

TEST_F(MessagesDatabaseTest, ChecksTheRequiredTablesInAnyCase) {
    // Table names match without regard to case, and a single arbitrary column is enough: the check
    // looks at which tables exist, not at their columns.
    EXPECT_NO_THROW(
        (void)open("CREATE TABLE Message (x); CREATE TABLE CHAT (x); CREATE TABLE chat_message_join (x);"));
    // A file that holds tables, but none of the required ones, is also reported as empty.
    EXPECT_EQ(failure("CREATE TABLE other (x);"), "Not a readable Messages database: the database is empty");
    // The view named chat does not count as the table, so chat is listed as missing together with
    // chat_message_join.
    EXPECT_EQ(failure("CREATE TABLE message (x); CREATE VIEW chat AS SELECT 1;"),
              "Not a readable Messages database: the table(s) chat, chat_message_join are missing");

    // A failed check closes the reader and so removes its private copy.
    const fs::path file = folder() / "copied.db";
    makeDatabase(file, "CREATE TABLE message (x);");
    // Opening through SQLiteReader alone does not check for the Messages tables, so the incomplete
    // file gets this far and validateSchema() can be called on its own.
    auto reader = SQLiteReader::openCopy(file);
    // Has to be an assertion that ends the test, because the next line dereferences the optional.
    ASSERT_TRUE(reader->tempDirectory());
    // The path is copied out before the reader is moved away, as it is needed after the reader has
    // closed.
    const fs::path copy = *reader->tempDirectory();
    MessagesDatabase database(std::move(reader));
    EXPECT_THROW(database.validateSchema(), MessagesDatabaseError);
    EXPECT_FALSE(fs::exists(copy));
}

TEST_F(MessagesDatabaseTest, BuildsStatementsFromTheColumnsPresent) {
    const auto full = open(fullSchema);
    // A blob above 67108864 bytes (64 * 1024 * 1024) is selected as NULL, while its _size column
    // still gives the real length, so an oversized value can be told from an absent one. With no
    // refused handles the lists are empty: in SQLite, IN () is false and NOT IN () is true even
    // for NULL, so the flags are 0 and the joins are unrestricted.
    EXPECT_EQ(
        full->messagesStatement(),
        R"(SELECT m.ROWID AS rowid, m.guid AS guid, m.text AS text, CASE WHEN length(m.attributedBody) <= 67108864 THEN m.attributedBody END AS attributedBody, CASE WHEN typeof(m.attributedBody) = 'blob' THEN length(m.attributedBody) END AS attributedBody_size, m.date AS date,
       m.date_read AS date_read, m.date_delivered AS date_delivered, m.date_edited AS date_edited, m.date_retracted AS date_retracted,
       m.is_from_me AS is_from_me, m.service AS service, m.thread_originator_guid AS thread_originator_guid,
       m.associated_message_guid AS associated_message_guid, m.associated_message_type AS associated_message_type, m.associated_message_emoji AS associated_message_emoji,
       m.item_type AS item_type, NULL AS cache_has_attachments, m.destination_caller_id AS destination_caller_id, m.account AS account, CASE WHEN length(m.message_summary_info) <= 67108864 THEN m.message_summary_info END AS message_summary_info, CASE WHEN typeof(m.message_summary_info) = 'blob' THEN length(m.message_summary_info) END AS message_summary_info_size,
       m.group_title AS group_title, m.group_action_type AS group_action_type,
       h.id AS handle, m.handle_id IN () AS handle_refused,
       oh.id AS other_handle_id, m.other_handle IN () AS other_handle_refused
FROM chat_message_join cmj
JOIN message m ON m.ROWID = cmj.message_id
LEFT JOIN handle h ON h.ROWID = m.handle_id AND h.ROWID NOT IN ()
LEFT JOIN handle oh ON oh.ROWID = m.other_handle AND oh.ROWID NOT IN ()
WHERE cmj.chat_id = ?
ORDER BY m.date, m.ROWID)");
    // One text column above 1024 bytes drops the whole chat row. The cast to BLOB makes length()
    // count bytes instead of characters. Without ifnull, a NULL column could make the condition
    // NULL and silently drop the chat; with it, a NULL counts as length 0 and the row stays.
    EXPECT_EQ(full->chatsStatement(),
              R"(SELECT c.ROWID AS rowid, c.guid AS guid,
       c.chat_identifier AS chat_identifier,
       c.display_name AS display_name,
       c.service_name AS service_name,
       c.style AS style,
       c.group_id AS group_id,
       c.last_addressed_handle AS last_addressed_handle,
       c.account_login AS account_login
FROM chat c WHERE NOT (ifnull(length(CAST(c.guid AS BLOB)), 0) > 1024 OR ifnull(length(CAST(c.chat_identifier AS BLOB)), 0) > 1024 OR ifnull(length(CAST(c.display_name AS BLOB)), 0) > 1024 OR ifnull(length(CAST(c.service_name AS BLOB)), 0) > 1024 OR ifnull(length(CAST(c.group_id AS BLOB)), 0) > 1024 OR ifnull(length(CAST(c.last_addressed_handle AS BLOB)), 0) > 1024 OR ifnull(length(CAST(c.account_login AS BLOB)), 0) > 1024) ORDER BY c.ROWID)");
    // The LEFT JOIN keeps a link whose attachment row is gone, with attachment_id still naming it.
    // Ordering by message_id first keeps the attachments of one message together, and the link's
    // rowid then keeps their stored order.
    EXPECT_EQ(full->attachmentsStatement(),
              R"(SELECT maj.message_id AS message_id, maj.attachment_id AS attachment_id,
       a.ROWID AS rowid, a.guid AS guid, a.filename AS filename,
       a.mime_type AS mime_type, a.total_bytes AS total_bytes, a.transfer_name AS transfer_name
FROM message_attachment_join maj
LEFT JOIN attachment a ON a.ROWID = maj.attachment_id
JOIN chat_message_join cmj ON cmj.message_id = maj.message_id
WHERE cmj.chat_id = ?
ORDER BY maj.message_id, maj.rowid)");
    EXPECT_EQ(
        full->ownHandleStatement("destination_caller_id"),
        R"(SELECT destination_caller_id AS value, COUNT(*) AS n FROM message WHERE is_from_me = 1 GROUP BY destination_caller_id)");
    // Both columns need their IS NULL branch, since comparing NULL yields NULL and WHERE would
    // reject the row. Type 2001, for example, is hidden, while type 0 or NULL is visible if
    // item_type is also 0 or NULL.
    EXPECT_EQ(
        full->visibleMessageFilter("m"),
        R"((m.associated_message_type IS NULL OR m.associated_message_type NOT BETWEEN 2000 AND 3999) AND (m.item_type IS NULL OR m.item_type = 0))");
    // Dates are accepted on two scales: the plain range, or the same range times 1e9 for values
    // beyond 1e11 in magnitude. Any other value, or one stored as text, becomes NULL, which MIN
    // and MAX skip while COUNT(*) still counts the message.
    EXPECT_EQ(
        full->chatBoundsStatement(),
        R"(SELECT cmj.chat_id AS chat_id, COUNT(*) AS n, MIN(CASE WHEN typeof(m.date) IN ('integer','real') AND (m.date BETWEEN -978307200.0 AND 3187296000.0
     OR ((m.date < -1e11 OR m.date > 1e11) AND m.date BETWEEN -978307200.0 * 1e9 AND 3187296000.0 * 1e9)) THEN m.date END) AS first, MAX(CASE WHEN typeof(m.date) IN ('integer','real') AND (m.date BETWEEN -978307200.0 AND 3187296000.0
     OR ((m.date < -1e11 OR m.date > 1e11) AND m.date BETWEEN -978307200.0 * 1e9 AND 3187296000.0 * 1e9)) THEN m.date END) AS last
FROM chat_message_join cmj JOIN message m ON m.ROWID = cmj.message_id
WHERE (m.associated_message_type IS NULL OR m.associated_message_type NOT BETWEEN 2000 AND 3999) AND (m.item_type IS NULL OR m.item_type = 0) GROUP BY cmj.chat_id)");

    // Lacks most columns and the handle table, to show that a missing column becomes NULL instead
    // of an SQL error. The join table has neither chat_id nor message_id, which does no harm
    // because these statements are only built, not run.
    const auto bare = open(
        R"(
        CREATE TABLE message (ROWID INTEGER PRIMARY KEY, text TEXT, date INTEGER,
            destination_caller_id TEXT);
        CREATE TABLE chat (ROWID INTEGER PRIMARY KEY);
        CREATE TABLE chat_message_join (x);)");
    const std::string statement = bare->messagesStatement();
    // The two empty lines before WHERE are where the handle joins stand in the full statement. The
    // refused flags become the constant 0, so a reader of the rows finds the same column names
    // either way.
    EXPECT_TRUE(
        statement.ends_with("NULL AS handle, 0 AS handle_refused,\n       NULL AS other_handle_id, 0 AS "
                            "other_handle_refused\nFROM chat_message_join cmj\nJOIN "
                            "message m ON m.ROWID = cmj.message_id\n\n\nWHERE cmj.chat_id = ?\nORDER BY "
                            "m.date, m.ROWID"))
        << statement;
    EXPECT_NE(statement.find("NULL AS attributedBody, NULL AS attributedBody_size, m.date AS date,"),
              std::string::npos);
    // Without is_from_me there is nothing to filter on, so every message is counted; the double
    // space is the place of the left-out WHERE clause.
    EXPECT_EQ(
        bare->ownHandleStatement("destination_caller_id"),
        "SELECT destination_caller_id AS value, COUNT(*) AS n FROM message  GROUP BY destination_caller_id");
    // The constant 1 is a true condition, so callers can put the filter after WHERE without
    // handling an empty one.
    EXPECT_EQ(bare->visibleMessageFilter("m"), "1");
}

TEST_F(MessagesDatabaseTest, ReadsChatsWithMembersAndFormerMembers) {
    // Chat 1 lists handle 2 twice and has lost handle 3, which remains only in messages: as
    // other_handle of the event in row 12 and as sender of row 40. Chat 2 has a NULL guid, and
    // chat 3 has neither style nor name.
    const auto database = open(std::string(fullSchema) +
                               R"(
             INSERT INTO handle VALUES (1, 'A'), (2, 'B'), (3, 'C'), (4, 'D');
             INSERT INTO chat (ROWID, guid, style, display_name)
                 VALUES (1, 'G1', 43, 'Team'), (2, NULL, 45, 'Named'), (3, 'G3', NULL, NULL);
             INSERT INTO chat_handle_join VALUES (1, 1), (1, 2), (1, 2), (3, 4);
             INSERT INTO message (ROWID, handle_id, is_from_me, item_type, other_handle)
                 VALUES (12, 0, 1, 1, 3), (40, 3, 0, 0, 0), (41, 1, 0, 0, 0);
             INSERT INTO chat_message_join VALUES (1, 12), (1, 40), (1, 41);)");
    const auto chats = database->chats();
    ASSERT_EQ(chats.size(), 3u);
    // The doubled join row for B gives one member.
    EXPECT_THAT(chats[0].handles, ElementsAre("A", "B"));
    // C appears in the chat's messages but not in chat_handle_join, which makes it a former
    // member. A sent row 41 but is still joined, so it is not listed here.
    EXPECT_THAT(chats[0].formerMembers, ElementsAre("C"));
    // A NULL guid is replaced by one made from the ROWID, here 2.
    EXPECT_EQ(chats[1].guid, "chat-2");
    // A display name alone does not make a group: this chat is called 'Named' but has style 45.
    EXPECT_FALSE(chats[1].isGroup());
    EXPECT_THAT(chats[2].handles, ElementsAre("D"));
    EXPECT_THAT(chats[2].formerMembers, IsEmpty());
    // C first appears at row 12 (added), before its message at row 40.
    EXPECT_THAT(database->chatSenders()[1], ElementsAre("C", "A"));
}

TEST_F(MessagesDatabaseTest, CountsAndDatesVisibleMessages) {
    // Chat 1 mixes a zero date, a quoted one and a large one; chat 2 holds only a message the
    // visibility filter hides; chat 3 is linked twice to the same message.
    const auto database = open(std::string(fullSchema) +
                               R"(
             INSERT INTO chat (ROWID) VALUES (1), (2), (3);
             INSERT INTO message (ROWID, date, associated_message_type, item_type)
                 VALUES (1, 0, 0, 0), (2, '2024', 0, 0), (3, 700000000000000000, NULL, NULL),
                     (4, 5, 2001, 0), (5, 6, 0, 0);
             INSERT INTO chat_message_join VALUES (1, 1), (1, 2), (1, 3), (2, 4), (3, 5), (3, 5);)");
    const auto bounds = database->chatBounds();
    // The INTEGER column turns '2024' into the number 2024, which lies between the other two and
    // so moves neither bound. 700000000000000000 is above 1e11 and is therefore divided by 1e9,
    // giving 700000000.0. Zero counts as a real date.
    EXPECT_EQ(bounds.at(1), (MessagesDatabase::Bounds{3, 0.0, 700000000.0}));
    // Its only message has type 2001, so no group is left and the chat gets no entry at all, as
    // opposed to one with count 0.
    EXPECT_FALSE(bounds.contains(2));
    // The bounds count join rows, so the doubled link gives 2, while messages() on the next line
    // returns the message once. Callers cannot take this count as the exact number of records.
    EXPECT_EQ(bounds.at(3).count, 2);
    EXPECT_EQ(database->messages(3).size(), 1u);
    // Counts the rows of the message table, including the hidden message 4.
    EXPECT_EQ(database->messageCount(), 5);
}

TEST_F(MessagesDatabaseTest, ReadsMessagesWithSendersAndAttachments) {
    // Row 2 has the earlier date, so date order is the reverse of row order. The attachment link
    // is doubled on purpose.
    const auto database = open(std::string(fullSchema) +
                               R"(
                               INSERT INTO handle VALUES (1, '+12025550101');
                               INSERT INTO chat (ROWID) VALUES (1);
                               INSERT INTO message (ROWID, text, date, handle_id, other_handle)
                                   VALUES (1, 'later', 20, 1, 0), (2, 'first', 10, 0, 1);
                               INSERT INTO chat_message_join VALUES (1, 1), (1, 2);
                               INSERT INTO attachment VALUES (7, 'a', '~/x.jpg', 'image/jpeg', 3, 'x.jpg');
                               INSERT INTO message_attachment_join VALUES (1, 7), (1, 7);)");
    const auto messages = database->messages(1);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, "first");
    // handle_id 0 matches no handle row, so the LEFT JOIN leaves the sender empty and the message
    // is still returned.
    EXPECT_EQ(messages[0].handle, std::nullopt);
    EXPECT_EQ(messages[0].otherHandle, "+12025550101");
    EXPECT_EQ(messages[1].handle, "+12025550101");
    // Two identical links to attachment 7 give a single record.
    EXPECT_THAT(messages[1].attachments,
                ElementsAre(MessagesDatabase::AttachmentRecord{7, "a", "~/x.jpg", "image/jpeg", 3, "x.jpg"}));
    // An unknown chat gives an empty list, not an error.
    EXPECT_THAT(database->messages(2), IsEmpty());
}

TEST_F(MessagesDatabaseTest, WarnsAboutViewsAndReadsNothingThroughThem) {
    // handle is a view over handle_data with a perfectly usable row, so any 'A' in the results
    // would prove that the view had been read.
    const auto database = open(
        R"(
        CREATE TABLE message (ROWID INTEGER PRIMARY KEY, handle_id INTEGER, text TEXT);
        CREATE TABLE chat (ROWID INTEGER PRIMARY KEY);
        CREATE TABLE chat_message_join (chat_id, message_id);
        CREATE TABLE handle_data (ROWID INTEGER PRIMARY KEY, id TEXT);
        CREATE VIEW handle AS SELECT * FROM handle_data;
        CREATE TABLE chat_handle_join (chat_id, handle_id);
        INSERT INTO handle_data VALUES (1, 'A');
        INSERT INTO chat VALUES (1);
        INSERT INTO chat_handle_join VALUES (1, 1);
        INSERT INTO message VALUES (1, 1, 'hi');
        INSERT INTO chat_message_join VALUES (1, 1);)");
    EXPECT_EQ(
        database->viewWarnings(),
        "the database has a view in place of the table(s) handle, which Pelliton does not read; senders, "
        "members or attachments may be missing and conversations may be split");
    // The join row (1, 1) exists, but its handle could only be resolved through the view, so no
    // member is returned.
    EXPECT_THAT(database->chats().front().handles, IsEmpty());
    // Without a date column the messages are ordered by row alone, not by a column that is not there.
    EXPECT_TRUE(database->messagesStatement().ends_with("\nORDER BY m.ROWID"));
    EXPECT_TRUE(database->chatBoundsStatement().starts_with(
        "SELECT cmj.chat_id AS chat_id, COUNT(*) AS n, MIN(NULL)"));
    // With no date column the count still works and both bounds are empty, so callers must not
    // assume that a chat with messages has dates.
    EXPECT_EQ(database->chatBounds().at(1), (MessagesDatabase::Bounds{1, std::nullopt, std::nullopt}));
    const auto messages = database->messages(1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].handle, std::nullopt);
    EXPECT_EQ(open(fullSchema)->viewWarnings(), std::nullopt);
}

TEST_F(MessagesDatabaseTest, TakesTheOwnHandleFromTheFirstUsefulColumn) {
    // In the two sent rows destination_caller_id holds nothing usable, so the search moves on to
    // account. Row 3 does have a usable value, but it was received (is_from_me 0) and must not
    // decide the owner's handle.
    const auto database = open(std::string(fullSchema) +
                               R"(
             INSERT INTO message (ROWID, is_from_me, destination_caller_id, account)
                 VALUES (1, 1, '', 'e:me@example.org'), (2, 1, '0', 'p:+12025550100'),
                     (3, 0, 'other@example.org', NULL);)");
    // The "p:" in front of the stored account value is stripped from the result.
    EXPECT_EQ(database->ownHandle(), "+12025550100");
    // With neither column present, the answer is empty instead of a failed query.
    EXPECT_EQ(open("CREATE TABLE message (x); CREATE TABLE chat (x); CREATE TABLE chat_message_join (x);")
                  ->ownHandle(),
              std::nullopt);
    // After closing, these calls answer with an empty optional and do not throw. ownHandle() gave
    // a number just before, so the earlier answer is not kept.
    database->reader().close();
    EXPECT_EQ(database->ownHandle(), std::nullopt);
    EXPECT_EQ(database->viewWarnings(), std::nullopt);
    EXPECT_EQ(database->messageCount(), std::nullopt);
}

// Issue 52: SQLite applies any "-wal" it finds, and one of another database puts that
// database's pages in place of these, so every table seemed gone.
TEST_F(MessagesDatabaseTest, LeavesALogOfAnotherDatabaseUnread) {
    using pelliton::testing::Journal;
    const fs::path file = folder() / "chat.db";
    makeDatabase(file, std::string(fullSchema) + "INSERT INTO chat (ROWID, guid) VALUES (1, 'C');");
    // The journal mode leaves the -wal file beside other.db with its pages not yet written back,
    // so there is a genuine log to copy.
    makeDatabase(folder() / "other.db",
                 "CREATE TABLE other (x); INSERT INTO other VALUES (1);",
                 Journal::walKeptUncheckpointed);
    // SQLite finds a log by the database's name plus "-wal", so the copy must have exactly this
    // name to be considered for chat.db.
    fs::copy_file(folder() / "other.db-wal", folder() / "chat.db-wal");
    // Both ways of opening must notice the mismatch. The loop binds by reference because the
    // elements of an initializer list are const and a unique_ptr cannot be copied.
    for (const auto& opened : {MessagesDatabase::openCopy(file), MessagesDatabase::openInPlace(file)}) {
        ASSERT_EQ(opened->chats().size(), 1u);
        EXPECT_EQ(opened->chats()[0].guid, "C");
        EXPECT_EQ(opened->walIssue(), "chat.db-wal did not match the database and was not applied");
        EXPECT_TRUE(opened->reader().isLogIgnored());
    }

    // Without the Messages tables in the file either, the database's own problem is reported.
    const fs::path other = folder() / "plain.db";
    makeDatabase(other, "CREATE TABLE plain (x);");
    fs::copy_file(folder() / "other.db-wal", folder() / "plain.db-wal");
    // Written out instead of using EXPECT_THROW, because the message matters: it must describe the
    // missing tables, not the log that was set aside.
    try {
        (void)MessagesDatabase::openCopy(other);
        FAIL() << "opened";
    } catch (const MessagesDatabaseError& error) {
        EXPECT_STREQ(error.what(), "Not a readable Messages database: the database is empty");
    }
}

// Issue 49: a task stopped while its database opens was cancelled; nothing is wrong with the
// file. The schema is large enough for the statement guard to notice the stop.
TEST_F(MessagesDatabaseTest, ACancellationWhileOpeningIsACancellation) {
    std::string schema = fullSchema;
    for (int table = 0; table < 300; ++table)
        schema += "CREATE TABLE extra" + std::to_string(table) + " (x);";
    const fs::path file = folder() / "chat.db";
    makeDatabase(file, schema);
    // Opened before the stop is requested, so that validateSchema() can later be cancelled on its
    // own, apart from opening.
    auto opened = SQLiteReader::openInPlace(file);
    MessagesDatabase database(std::move(opened));

    std::stop_source stop;
    stop.request_stop();
    // The stop is already requested when the scope begins, so whatever runs under it from here on
    // belongs to a cancelled task. Anything that has to succeed must come before this line.
    const platform::TaskScope task(stop.get_token());
    // Naming Cancelled in each check matters: a stop reported as a MessagesDatabaseError would
    // look like a damaged file.
    EXPECT_THROW((void)SQLiteReader::openCopy(file), platform::Cancelled);
    EXPECT_THROW((void)MessagesDatabase::openInPlace(file), platform::Cancelled);
    EXPECT_THROW(database.validateSchema(), platform::Cancelled);
    EXPECT_THAT(pelliton::testing::sessionEntries("sqlite"), IsEmpty());  // no copy left behind
}

namespace {
/// Every message read through the windowed hand-over, in order.
std::vector<MessagesDatabase::MessageRecord> windowed(MessagesDatabase& database, std::int64_t chat,
                                                      MessagesDatabase::DateWindow window) {
    std::vector<MessagesDatabase::MessageRecord> records;
    // The callback refers to the local vector, so eachMessage must have made its last call before
    // it returns. Each record is handed over as an rvalue and moved, not copied.
    database.eachMessage(chat, window, [&](MessagesDatabase::MessageRecord&& record) {
        records.push_back(std::move(record));
    });
    return records;
}
}  // namespace

// The senders, the group events' members and the attachments are read on a second connection
// beside the first; without one, the first reads them itself, to the same result.
TEST_F(MessagesDatabaseTest, ReadsTheSameWhenNoSecondConnectionCanBeOpened) {
    std::string sql = std::string(fullSchema) + R"(
        INSERT INTO handle VALUES (1, 'A'), (2, 'B'), (3, 'C');
        INSERT INTO chat (ROWID, guid, style) VALUES (1, 'G1', 43), (2, 'G2', 45);
        INSERT INTO chat_handle_join VALUES (1, 1), (2, 2);
        INSERT INTO attachment VALUES (7, 'a', '~/x.jpg', 'image/jpeg', 3, 'x.jpg'),
            (8, 'b', '~/y.png', 'image/png', 4, 'y.png');)";
    // Enough rows that the records go over to their reader's thread in several runs.
    for (int row = 1; row <= 1200; ++row) {
        const std::string id = std::to_string(row);
        sql += "INSERT INTO message (ROWID, guid, text, date, handle_id, item_type, other_handle) VALUES (" +
               id + ", 'm" + id + "', 'text " + id + "', " + std::to_string(1000 - row % 997) + ", " +
               std::to_string(row % 3 + 1) + ", " + (row % 50 == 0 ? "1" : "0") + ", " +
               (row % 50 == 0 ? "3" : "0") + ");";
        sql += "INSERT INTO chat_message_join VALUES (" + std::to_string(row % 7 == 0 ? 2 : 1) + ", " + id +
               ");";
        if (row % 9 == 0)
            sql += "INSERT INTO message_attachment_join VALUES (" + id + ", " + (row % 2 ? "7" : "8") + ");";
    }
    const fs::path file = folder() / "chat.db";
    makeDatabase(file, sql);
    const auto database = MessagesDatabase::openInPlace(file);
    const MessagesDatabase::DateWindow window{200, 900};
    // These results are collected while the file can still be opened a second time; they are the
    // reference for the repeated calls below.
    const auto chats = database->chats();
    const auto senders = database->chatSenders();
    const auto bounds = database->chatBounds();
    const auto all = database->messages(1);
    const auto inWindow = windowed(*database, 1, window);
    // 1200 rows less the 171 multiples of 7 leave 1029 for chat 1.
    ASSERT_EQ(all.size(), 1029u);
    // About 690 rows fall in the window, so a comparison of two empty or tiny lists cannot pass
    // unnoticed.
    ASSERT_GT(inWindow.size(), 600u);
    // Senders follow first appearance by row: row % 3 + 1 gives handle 2 for row 1, 3 for row 2
    // and 1 for row 3.
    EXPECT_THAT(senders.at(1), ElementsAre("B", "C", "A"));
    // Of the 133 multiples of 9, 19 are also multiples of 7 and belong to chat 2, which leaves
    // 114.
    EXPECT_EQ(
        std::count_if(all.begin(), all.end(), [](const auto& record) { return !record.attachments.empty(); }),
        114);

    // The file is gone: the first connection still reads it, no second one can open it.
    fs::remove(file);
    // Proves that the fallback is what the following calls use; if a sibling could still open,
    // they would only repeat the first route.
    EXPECT_THROW((void)database->openSibling(), SQLiteReaderError);
    EXPECT_EQ(database->chats(), chats);
    EXPECT_EQ(database->chatSenders(), senders);
    EXPECT_EQ(database->chatBounds(), bounds);
    EXPECT_EQ(database->messages(1), all);
    EXPECT_EQ(windowed(*database, 1, window), inWindow);
}

// Work beside ends with the task that started it, or when given up, and its failure is only a
// sign for the caller to do the work itself.
TEST_F(MessagesDatabaseTest, WorkBesideEndsWithItsTaskAndReportsNoFailure) {
    const auto database = open(fullSchema);
    // The recursion has no end condition, so this query can finish only by being interrupted. If
    // stopping or abandoning failed to reach it, the test would hang.
    const auto endless = [](MessagesDatabase& sibling) {
        return sibling.reader()
            .query(
                "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c) SELECT count(*) AS n FROM c",
                {},
                [](const SQLiteRow& row) { return row.int64("n"); })
            .size();
    };
    {
        std::stop_source stop;
        const platform::TaskScope task(stop.get_token());
        StatementBeside<std::size_t> beside(*database, endless);
        // Requested after the work was started, so the stop has to reach a statement handed to the
        // other connection, not merely prevent one from starting.
        stop.request_stop();
        EXPECT_EQ(beside.take(), std::nullopt);
        EXPECT_FALSE(beside.isPending());
    }
    StatementBeside<std::size_t> abandoned(*database, endless);
    // No task is stopped here, so giving up the work must itself end the endless query.
    abandoned.abandon();
    EXPECT_FALSE(abandoned.isPending());

    StatementBeside<std::size_t> failing(*database, [](MessagesDatabase& sibling) -> std::size_t {
        return sibling.reader()
            .query("SELECT x FROM nowhere", {}, [](const SQLiteRow&) { return std::optional(1); })
            .size();
    });
    // The missing table raises an error on the sibling; the caller gets the same empty result as
    // after a cancellation and cannot tell the two apart.
    EXPECT_EQ(failing.take(), std::nullopt);
    // Returns "same" if handed the original object, which would not match the file name expected
    // below. The check thus shows both that the sibling is a separate database object and that it
    // reads a file of the same name.
    StatementBeside<std::string> other(*database, [&](MessagesDatabase& sibling) {
        return &sibling == database.get() ? std::string("same")
                                          : sibling.reader().copyURL().filename().string();
    });
    EXPECT_EQ(other.take(), database->reader().copyURL().filename().string());
    EXPECT_EQ(other.take(), std::nullopt);  // taken once
}
