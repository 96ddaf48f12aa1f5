/*
 * Checks how MessagesDBSource turns a small Messages database into conversations, participants, an
 * owner handle, messages and issue texts. Each fixture test passes INSERT statements to open(),
 * which writes them after a shared schema into a new database file and opens a source on it. Some
 * tests close the source midway, to tell answers kept in memory from those that still need the
 * connection. The sorting test needs no database and calls the static function on rows built by
 * hand.
 */
#include "messages/database/MessagesDBSource.h"

#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "messages/database/SQLiteReaderError.h"
#include "tests/messages/database/DatabaseFixtures.h"

using namespace pelliton;
using pelliton::testing::makeDatabase;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

namespace {
// Column order matters, since several tests insert without a column list: a chat row is ROWID,
// guid, chat_identifier, display_name, style, last_addressed_handle. Reordering columns would
// shift their values, and adding one would make those inserts fail.
constexpr const char* schema =
    R"(
    CREATE TABLE message (ROWID INTEGER PRIMARY KEY, text TEXT, date INTEGER, is_from_me INTEGER,
        destination_caller_id TEXT, account TEXT, handle_id INTEGER, item_type INTEGER);
    CREATE TABLE chat (ROWID INTEGER PRIMARY KEY, guid TEXT, chat_identifier TEXT, display_name TEXT,
        style INTEGER, last_addressed_handle TEXT);
    CREATE TABLE chat_message_join (chat_id INTEGER, message_id INTEGER);
    CREATE TABLE handle (ROWID INTEGER PRIMARY KEY, id TEXT);
    CREATE TABLE chat_handle_join (chat_id INTEGER, handle_id INTEGER);)";

class MessagesDBSourceTest : public pelliton::testing::PrivateFolderTest {
protected:
    // Returns a source that the caller owns. With the defaults no owner handle is passed, neither
    // directly nor in info, so the source can only find one in the rows.
    std::unique_ptr<MessagesDBSource> open(const std::string& sql, std::optional<std::string> ownHandle = {},
                                           SourceInfo info = {}) {
        // The counter rises before use, so the first file is chat1.db and a test can open several
        // databases without two of them sharing a file.
        const fs::path file = folder() / ("chat" + std::to_string(++m_count) + ".db");
        makeDatabase(file, std::string(schema) + sql);
        // Only one number has a name. Any other handle gets none, so a title can show both a
        // resolved name and a bare handle.
        const auto names = [](std::string_view handle) -> std::optional<std::string> {
            if (handle == "+12025550100") return "Alice Example";
            return std::nullopt;
        };
        return std::make_unique<MessagesDBSource>(
            file, std::move(info), names, nullptr, std::move(ownHandle), nullptr, false);
    }

private:
    int m_count = 0;
};
}  // namespace

TEST_F(MessagesDBSourceTest, ListsConversationsWithTitlesAndParticipants) {
    // Each chat covers another source of the title: chat 1 has an empty name and two members, chat
    // 2 an identifier, chat 3 a name but no guid, and chat 4 repeats the guid G1 with nothing
    // else.
    const auto source = open(
        R"(
        INSERT INTO handle VALUES (1, '+12025550100'), (2, '+12025550101');
        INSERT INTO chat
            VALUES (1, 'G1', 'id1', '', NULL, NULL), (2, 'G2', 'id2', NULL, NULL, 'p:+15550001'),
                (3, NULL, NULL, 'Named', 45, NULL), (4, 'G1', NULL, NULL, NULL, NULL);
        INSERT INTO chat_handle_join VALUES (1, 1), (1, 2);
        INSERT INTO message (ROWID, text, date) VALUES (1, 'a', 0), (2, 'b', 5);
        INSERT INTO chat_message_join VALUES (1, 1), (1, 2);)");
    const auto conversations = source->conversations();
    ASSERT_EQ(conversations.size(), 4u);
    const Conversation& pair = conversations[0];
    EXPECT_EQ(pair.title, "Alice Example, +12025550101");
    // The style is NULL here, so the two members alone make this a group.
    EXPECT_TRUE(pair.isGroup);
    EXPECT_EQ(pair.messageCount, 2);
    // A date of 0 is a real date for the bounds and not a missing one: dates 0 and 5 give 0.0 and
    // 5.0.
    EXPECT_EQ(pair.firstDate, 0.0);
    EXPECT_EQ(pair.lastDate, 5.0);
    // The owner comes after the members, with an empty handle because neither this chat nor its
    // messages name one.
    EXPECT_THAT(pair.participants,
                ElementsAre(Participant{"+12025550100", "Alice Example", false},
                            Participant{"+12025550101", {}, false},
                            Participant{"", {}, true}));
    EXPECT_EQ(conversations[1].title, "id2");
    // The owner's handle comes from last_addressed_handle without its "p:" prefix. With no members
    // joined, the owner is the sole participant.
    EXPECT_EQ(conversations[1].participants, (std::vector<Participant>{{"+15550001", {}, true}}));
    EXPECT_EQ(conversations[1].messageCount, 0);
    // With no messages joined, the count is 0 but the dates are absent, so that no chat seems to
    // start at date 0.
    EXPECT_EQ(conversations[1].firstDate, std::nullopt);
    // Without a guid, the ID is made from the row ID 3.
    EXPECT_EQ(conversations[2].id, "chat-3");
    EXPECT_EQ(conversations[2].title, "Named");
    EXPECT_FALSE(conversations[2].isGroup);
    // The repeated guid does not merge this chat with the first one. With no name, members or
    // identifier, the guid is the last resort for a title.
    EXPECT_EQ(conversations[3].title, "G1");

    // Cached: still answered once the connection is closed.
    source->close();
    // After close() the answer is false, although the test has written nothing to the file in
    // between.
    EXPECT_FALSE(source->isSourceUnchanged());
    EXPECT_EQ(source->conversations().size(), 4u);
}

TEST_F(MessagesDBSourceTest, SettlesTheOwnersHandle) {
    const std::string sent =
        "INSERT INTO message (ROWID, is_from_me, destination_caller_id) VALUES (1, 1, 'me@x.org');";
    // With no handle passed in, destination_caller_id of the sent message supplies it. The two
    // checks after the next one show that a handle passed in, directly or through info, wins over
    // the rows.
    EXPECT_EQ(open(sent)->meHandle(), "me@x.org");
    EXPECT_EQ(open(sent)->info().ownerHandle, "me@x.org");
    EXPECT_EQ(open(sent, "given")->meHandle(), "given");
    EXPECT_EQ(open(sent, std::nullopt, SourceInfo{.ownerHandle = "info"})->meHandle(), "info");
    EXPECT_EQ(open("")->meHandle(), std::nullopt);
    // The file is opened during construction, so a missing one throws here and not at the first
    // query.
    EXPECT_THROW((void)std::make_unique<MessagesDBSource>(
                     folder() / "missing.db", SourceInfo{}, nullptr, nullptr, std::nullopt, nullptr, true),
                 SQLiteReaderError);
}

TEST_F(MessagesDBSourceTest, ReportsMessagesLinkedToNoChatOnlyWhenTheCountsWereRead) {
    const auto unjoined = open("INSERT INTO message (ROWID) VALUES (1), (2), (3);");
    EXPECT_THAT(
        unjoined->readIssues(),
        ElementsAre("no readable messages: the database has 3 message row(s), but none of them could be "
                    "linked to a conversation (the database may be damaged)"));
    // A database without message rows raises no issue: only rows that lead to no conversation do.
    EXPECT_THAT(open("")->readIssues(), IsEmpty());

    // A failed query claims nothing and is asked again next time; a success is cached.
    const auto closed = open("INSERT INTO message (ROWID) VALUES (1);");
    // Closed before the first call, so the counts cannot be read. The unlinked message then goes
    // unreported and nothing is thrown.
    closed->close();
    EXPECT_THAT(closed->readIssues(), IsEmpty());
    const auto cached = open("INSERT INTO message (ROWID) VALUES (1);");
    EXPECT_EQ(cached->readIssues().size(), 1u);
    cached->close();
    EXPECT_EQ(cached->readIssues().size(), 1u);
}

TEST(MessagesDBSourceOrderTest, SortsMessagesByDateThenRow) {
    // Row 9 stands before row 2 and both have date 5, so a stable sort by date alone would leave
    // them in the wrong order. Row 7, with date 1, has to come first.
    std::vector<std::pair<std::int64_t, Message>> rows(3);
    rows[0].first = 9;
    rows[0].second.date = 5;
    rows[1].first = 2;
    rows[1].second.date = 5;
    rows[2].first = 7;
    rows[2].second.date = 1;
    MessagesDBSource::sortMessageRows(rows);
    EXPECT_EQ(rows[0].first, 7);
    EXPECT_EQ(rows[1].first, 2);
    EXPECT_EQ(rows[2].first, 9);
}

TEST_F(MessagesDBSourceTest, ListsFormerMembersAfterTheOwner) {
    // C is missing from chat_handle_join and is tied to the chat only by messages 12 and 40, which
    // makes it a former member. Its two messages still give one participant.
    const auto source = open(
        "INSERT INTO handle VALUES (1, 'A'), (2, 'B'), (3, 'C');"
        "INSERT INTO chat VALUES (1, 'G', 'id', 'Team', 43, NULL);"
        "INSERT INTO chat_handle_join VALUES (1, 1), (1, 2);"
        "INSERT INTO message (ROWID, handle_id, is_from_me, item_type) VALUES (12, 3, 0, 0), (40, 3, 0, 0);"
        "INSERT INTO chat_message_join VALUES (1, 12), (1, 40);",
        "me");
    EXPECT_THAT(source->conversations().front().participants,
                ElementsAre(Participant{"A", {}, false},
                            Participant{"B", {}, false},
                            Participant{"me", {}, true},
                            Participant{"C", {}, false}));
}

// Issue 52: abs() of the smallest integer failed the bounds query and with it the whole list.
TEST_F(MessagesDBSourceTest, AMessageDatedBeyondEveryCalendarIsUndated) {
    const auto source = open(
        R"(
        INSERT INTO chat (ROWID, guid) VALUES (1, 'G1'), (2, 'G2');
        INSERT INTO message (ROWID, text, date)
            VALUES (1, 'bad', -9223372036854775808), (2, 'good', 700000000), (3, 'huge', 9223372036854775807),
                (4, 'other chat', 700000100);
        INSERT INTO chat_message_join VALUES (1, 1), (1, 2), (1, 3), (2, 4);)");
    const auto conversations = source->conversations();
    ASSERT_EQ(conversations.size(), 2u);
    // Messages with unusable dates still count, but stay out of the bounds. Only 700000000 is left
    // in this chat, so first and last are equal.
    EXPECT_EQ(conversations[0].messageCount, 3);
    EXPECT_EQ(conversations[0].firstDate, 700000000.0);
    EXPECT_EQ(conversations[0].lastDate, 700000000.0);
    EXPECT_EQ(conversations[1].messageCount, 1);
    // The rows with the smallest and largest integers are left out of the messages and show up
    // only in the undated count.
    const auto contents = source->readChatContents("G1", std::nullopt, std::nullopt);
    ASSERT_EQ(contents.messages.size(), 1u);
    EXPECT_EQ(contents.messages[0].text, "good");
    EXPECT_EQ(contents.undated, 2);
    EXPECT_THAT(source->readIssues(), IsEmpty());

    // Read as a message source, the chat gives the same messages and nothing else.
    MessageSource& asSource = *source;
    EXPECT_EQ(asSource.conversations().size(), 2u);
    const auto messages = asSource.messages("G1", std::nullopt, std::nullopt);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "good");
    EXPECT_THAT(asSource.otherRecords(), IsEmpty());
}

// Issue 60: members with blank handles ("", " ", U+200B) gave titles such as "" and " ,  ".
TEST_F(MessagesDBSourceTest, TitlesMembersWithBlankHandlesUnknown) {
    // Chat 1 has an empty handle, chat 2 a space and U+200B, which is char(8203), and chat 3
    // U+200B beside a number that has a name.
    const auto source = open(
        R"(
        INSERT INTO handle VALUES (1, ''), (2, ' '), (3, char(8203)), (4, '+12025550100');
        INSERT INTO chat (ROWID, guid) VALUES (1, 'G1'), (2, 'G2'), (3, 'G3');
        INSERT INTO chat_handle_join VALUES (1, 1), (2, 2), (2, 3), (3, 3), (3, 4);)");
    const auto conversations = source->conversations();
    ASSERT_EQ(conversations.size(), 3u);
    EXPECT_EQ(conversations[0].title, "Unknown");
    // Each blank member gets its own "Unknown"; the two are not merged, so the title still shows
    // how many there are.
    EXPECT_EQ(conversations[1].title, "Unknown, Unknown");
    EXPECT_EQ(conversations[2].title, "Unknown, Alice Example");
    EXPECT_EQ(conversations[1].participants[0].handle, " ");  // the handle itself stays as stored
}

// Issue 71: a group named with spaces or invisible characters (U+200B, U+2060) was titled with
// them, so the cover, the folder and the text copy showed no name; such a name is none.
TEST_F(MessagesDBSourceTest, TitlesAGroupWhoseNameShowsNothingByItsMembers) {
    // Here char(8288) is U+2060 and char(9) a tab, so chat 3 mixes white space with an invisible
    // character. Chat 5 has a blank name and no members to fall back on.
    const auto source = open(
        R"(
        INSERT INTO handle VALUES (1, '+12025550100'), (2, '+12025550101');
        INSERT INTO chat VALUES (1, 'G1', 'id1', '  ', 43, NULL), (2, 'G2', 'id2', char(8203), 43, NULL),
            (3, 'G3', 'id3', ' ' || char(8288) || char(9), 43, NULL), (4, 'G4', 'id4', ' Family ', 43, NULL),
            (5, 'G5', 'id5', char(8203), 43, NULL), (6, 'G6', 'id6', char(12644, 847, 10240), 43, NULL);
        INSERT INTO chat_handle_join VALUES (1, 1), (1, 2), (2, 1), (2, 2), (3, 1), (3, 2), (4, 1), (4, 2),
            (6, 1), (6, 2);)");
    const auto conversations = source->conversations();
    ASSERT_EQ(conversations.size(), 6u);
    // Issue 79: also a name of U+3164, U+034F and U+2800 (G6), characters that show nothing.
    for (const std::size_t index : {0u, 1u, 2u, 5u}) {
        SCOPED_TRACE(index);
        EXPECT_EQ(conversations[index].title, "Alice Example, +12025550101");
    }
    EXPECT_EQ(conversations[3].title, " Family ");  // a name that shows something stays as given
    EXPECT_EQ(conversations[4].title, "id5");       // no members: the identifier, as without a name
}

// Issue 52: a handle of many megabytes made listing cost its size for every message joined to
// it. Texts the list reads are refused beyond 1 KB; the rest of the database reads as before.
TEST_F(MessagesDBSourceTest, RefusesHandlesAndChatTextsOverOneKilobyte) {
    // One byte over the limit is the shortest text that is refused.
    const std::string huge(MessagesDatabase::maxListedTextBytes + 1, 'x');
    // Handle 1 is too long and belongs to chats 1 and 3, while in chat 2 the identifier itself is
    // too long.
    const auto source =
        open("INSERT INTO handle VALUES (1, '" + huge + "'), (2, '+12025550101');" +
             "INSERT INTO chat (ROWID, guid, chat_identifier) VALUES (1, 'G1', 'one'), (2, 'G2', '" + huge +
             "'), (3, 'G3', NULL);" +
             R"(
        INSERT INTO chat_handle_join VALUES (1, 1), (1, 2), (3, 1);
        INSERT INTO message (ROWID, text, date, handle_id) VALUES (1, 'from the long one', 10, 1),
            (2, 'from the other', 20, 2), (3, 'in the refused chat', 30, 2), (4, 'alone', 40, 1);
        INSERT INTO chat_message_join VALUES (1, 1), (1, 2), (2, 3), (3, 4);)");
    const auto conversations = source->conversations();
    // Chat 2 disappears with its message, whereas chats 1 and 3 lose only the refused member and
    // keep their messages.
    ASSERT_EQ(conversations.size(), 2u);
    EXPECT_EQ(conversations[0].id, "G1");
    EXPECT_EQ(conversations[0].messageCount, 2);
    ASSERT_EQ(conversations[0].participants.size(), 2u);  // the other member, then the owner
    EXPECT_EQ(conversations[0].participants[0].handle, "+12025550101");
    EXPECT_EQ(conversations[1].id, "G3");
    const auto contents = source->readChatContents("G1", std::nullopt, std::nullopt);
    ASSERT_EQ(contents.messages.size(), 2u);
    EXPECT_EQ(contents.messages[0].text, "from the long one");
    EXPECT_EQ(contents.messages[0].sender.handle, "Unknown");  // not the only other member
    // Rows are counted, not their uses: handle 1 is joined to two chats and sent two messages, but
    // counts once.
    EXPECT_THAT(
        source->readIssues(),
        ElementsAre("1 handle(s) of the database are longer than 1 KB and were not read (the database "
                    "may be damaged)",
                    "1 chat(s) of the database have a name or identifier longer than 1 KB and were not "
                    "read (the database may be damaged)"));
}
