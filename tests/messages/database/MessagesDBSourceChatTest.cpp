/*
 * Checks what a chat looks like once read from a message database: its messages, group events,
 * reactions, attachments and counts of undated and oversized rows. Most tests pass INSERT
 * statements to open(), which writes a fresh database, joins the messages to one chat and returns
 * a source over it. Window and GUID reads are compared with the same chat read whole and filtered
 * in the test. Calls on database() go below that level and show which rows a statement yields,
 * since it may yield more than the source keeps. The remaining tests cover cancellation, errors
 * during a read, and ordering.
 */
#include "messages/database/MessagesDBSource.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/Cancellation.h"
#include "tests/messages/database/DatabaseFixtures.h"

using namespace pelliton;
using pelliton::testing::makeDatabase;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Kind = ConversationEvent::Kind;
namespace fs = std::filesystem;

namespace {
// Chat ONE has one member and stores a service and an account; TWO has two members and stores
// neither. The tests rely on both differences: a message in ONE that names no sender can be put
// down to its single member, and one without a service takes the chat's.
const std::string schema = std::string(pelliton::testing::chatTables) +
                           "INSERT INTO handle VALUES (1, '+12025550100'), (2, '+12025550101');"
                           "INSERT INTO chat VALUES (1, 'ONE', 'SMS', 'me@x.org'), (2, 'TWO', NULL, NULL);"
                           "INSERT INTO chat_handle_join VALUES (1, 1), (2, 1), (2, 2);";

// Kept out of the schema, so tests that don't add it read a database without attachment tables.
const std::string attachmentTables = R"(
    CREATE TABLE attachment (ROWID INTEGER PRIMARY KEY, guid TEXT, filename TEXT, mime_type TEXT,
        total_bytes INTEGER, transfer_name TEXT);
    CREATE TABLE message_attachment_join (message_id INTEGER, attachment_id INTEGER);)";

class MessagesDBSourceChatTest : public pelliton::testing::PrivateFolderTest {
protected:
    /// A source over the schema plus `messages`, every message joined to chat `chat`.
    std::unique_ptr<MessagesDBSource> open(const std::string& messages, int chat = 1) {
        // The counter gives each call its own file, so one test can hold several sources at once,
        // as with chats ONE and TWO.
        const fs::path file = folder() / ("chat" + std::to_string(++m_count) + ".db");
        // The join rows are inserted last because they are selected from the message table as it
        // then stands. The statements in `messages` must therefore end with a semicolon. Reactions
        // and events are message rows too and get joined alike.
        makeDatabase(file,
                     std::string(schema) + messages + "INSERT INTO chat_message_join SELECT " +
                         std::to_string(chat) + ", ROWID FROM message;");
        // Handle 1 has a contact name and handle 2 has none, so tests can tell a named participant
        // from a bare number.
        const auto names = [](std::string_view handle) -> std::optional<std::string> {
            if (handle == "+12025550100") return "Alice";
            return std::nullopt;
        };
        return sourceOver(file, names);
    }
    /// This computer's source over `file`, read in place; attachments are missing unless located.
    static std::unique_ptr<MessagesDBSource> sourceOver(
        const fs::path& file, MessagesDBSource::ContactLookup names = nullptr,
        MessagesDBSource::AttachmentLocator locator = [](std::string_view) {
            return MessagesDBSource::AttachmentLocation::missing();
        }) {
        // The source kind becomes the prefix of message and event ids: row 8 gets "macMessages:8".
        return std::make_unique<MessagesDBSource>(file,
                                                  SourceInfo{.kind = SourceKind::macMessages},
                                                  std::move(names),
                                                  nullptr,
                                                  std::nullopt,
                                                  std::move(locator),
                                                  /*openInPlace=*/true);
    }

private:
    int m_count = 0;
};
}  // namespace

TEST_F(MessagesDBSourceChatTest, KeepsTheWindow) {
    // Read with the window 10 to 20, rows 3 and 4 lie exactly on the bounds and are kept, while 1
    // and 5 fall outside. Row 6 is a message without a date and is counted. Row 7 is an event
    // without a date: it is in neither event list and not in the count. Row 2 is an event before
    // the start and row 8 one inside the window.
    const auto source = open(
        R"(
        INSERT INTO message (ROWID, text, date, item_type, group_action_type, handle_id, other_handle)
            VALUES (1, 'before', 5, 0, 0, 1, 0), (2, NULL, 6, 1, 0, 1, 2), (3, 'start', 10, 0, 0, 1, 0),
                (4, 'end', 20, 0, 0, 1, 0), (5, 'after', 21, 0, 0, 1, 0), (6, 'undated', NULL, 0, 0, 1, 0),
                (7, NULL, NULL, 2, 0, 1, 0), (8, NULL, 15, 2, 0, 1, 0);)");
    const auto contents = source->readChatContents("ONE", 10.0, 20.0);
    ASSERT_EQ(contents.messages.size(), 2u);
    EXPECT_EQ(contents.messages[0].text, "start");
    EXPECT_EQ(contents.messages[1].text, "end");
    EXPECT_EQ(contents.undated, 1);
    // Events before the start are handed over in a list of their own, whereas the message before
    // it (row 1) is dropped.
    ASSERT_EQ(contents.earlierEvents.size(), 1u);
    EXPECT_EQ(contents.earlierEvents[0].kind, Kind::memberAdded);
    EXPECT_EQ(contents.earlierEvents[0].target, (Participant{"+12025550101", std::nullopt, false}));
    ASSERT_EQ(contents.events.size(), 1u);
    // The row has no group title, which reads as an empty new title and not as a missing event.
    EXPECT_EQ(contents.events[0].newTitle, "");
    EXPECT_EQ(contents.events[0].id, "macMessages:8");
    EXPECT_EQ(contents.oversized, 0);
    // An unknown chat GUID gives an empty result and no error.
    EXPECT_THAT(source->readChatContents("NONE", std::nullopt, std::nullopt).messages, IsEmpty());
    EXPECT_EQ(source->messagesAndUndated("ONE", std::nullopt, std::nullopt).second, 1);
}

// Issue 61: a window's statement leaves out the rows of ordinary messages far outside it; the
// contents must still be exactly those of the whole chat cut to the window. The rows mix stored
// seconds and nanoseconds, dates on and just beside the bounds, values of odd storage classes
// the reader still takes for reactions, events or ordinary rows, and dates no calendar has.
TEST_F(MessagesDBSourceChatTest, ReadsAWindowAsTheWholeChatCutToIt) {
    // The 21 rows split into 10 ordinary messages with a usable date, 4 without one (rows 10 to
    // 13), 3 reactions (14 to 16) and 4 events (17 to 20). Rows 3 and 4 are the same moment stored
    // in two units: 700000010 seconds and 700000010000000000 nanoseconds. Rows 9, 15, 18 and 20
    // store a type as text or as a real number and must be classed like their integer neighbours.
    const auto source = open(
        R"(
        INSERT INTO message (ROWID, guid, text, date, associated_message_guid, associated_message_type,
            item_type, group_title, handle_id)
            VALUES (1, 'A', 'long before', 700000005, NULL, 0, 0, NULL, 1),
                (2, 'B', 'just before', 700000009.4, NULL, 0, 0, NULL, 1),
                (3, 'C', 'at the start', 700000010, NULL, 0, 0, NULL, 1),
                (4, 'D', 'start in nanoseconds', 700000010000000000, NULL, 0, 0, NULL, 1),
                (5, 'E', 'inside', 700000015500000000, NULL, NULL, NULL, NULL, 1),
                (6, 'F', 'at the end', 700000020, NULL, 0, 0, NULL, 1),
                (7, 'G', 'just after', 700000020.5, NULL, 0, 0, NULL, 1),
                (8, 'H', 'after in nanoseconds', 700000021000000000, NULL, 0, 0, NULL, 1),
                (9, 'I', 'far after', 700000100, NULL, 0, '0', NULL, 1),
                (10, 'J', 'beyond every calendar', 100000000000000000000, NULL, 0, 0, NULL, 1),
                (11, 'K', 'a date of text', 'noon', NULL, 0, 0, NULL, 1),
                (12, 'L', 'no date', NULL, NULL, 0, 0, NULL, 1),
                (13, 'M', 'before every calendar', -978307300, NULL, 0, 0, NULL, 1),
                (14, 'R1', NULL, 700001000, 'p:0/E', 2001, 0, NULL, 1),
                (15, 'R2', NULL, 700000002, 'bp:C', '2003', 0, NULL, 1),
                (16, 'R3', NULL, 700003000000000000, 'p:0/F', 3001, 0, NULL, 0),
                (17, 'V1', NULL, 700000003, NULL, 0, 2, 'early', 1),
                (18, 'V2', NULL, 700000012, NULL, 0, '2', 'inside', 1),
                (19, 'V3', NULL, 700000050, NULL, 0, 2, 'late', 1),
                (20, 'V4', NULL, 700000009.9, NULL, 0, 2.0, 'just before', 1),
                (21, 'N', 'far after too', 700000100, NULL, 0, 0, NULL, 1);)");
    const auto whole = source->readChatContents("ONE", std::nullopt, std::nullopt);
    // These counts are asserted first, because the comparisons below take the whole read as the
    // truth: if it lost rows, a window losing the same rows would still pass.
    ASSERT_EQ(whole.messages.size(), 10u);
    ASSERT_EQ(whole.undated, 4);
    ASSERT_EQ(whole.events.size(), 4u);
    constexpr Date nan = std::numeric_limits<Date>::quiet_NaN();
    constexpr Date base = 700000000;  // the rows above are dated a few seconds after it
    // The window from 9.5 to 20.4 puts rows 2 (9.4) and 7 (20.5) just outside. The reversed one,
    // 20 to 10, holds no message, yet the events at 3, 9.9 and 12 still count as earlier than its
    // start. The last one has bounds too large for a 64-bit integer; multiplied by 1e9 for
    // nanoseconds they even leave the range of a double.
    const std::pair<std::optional<Date>, std::optional<Date>> windows[] = {{base + 10, base + 20},
                                                                           {std::nullopt, base + 20},
                                                                           {base + 10, std::nullopt},
                                                                           {base + 9.5, base + 20.4},
                                                                           {base + 30, base + 40},
                                                                           {base + 20, base + 10},
                                                                           {nan, base + 20},
                                                                           {-1e300, 1e300}};
    for (const auto& [start, end] : windows) {
        // In the trace, -1 stands for a bound that was not given.
        SCOPED_TRACE(::testing::Message() << start.value_or(-1) << " to " << end.value_or(-1));
        // Both bounds are inclusive. A comparison with NaN is false, so a NaN start excludes
        // nothing here, and the source has to treat it the same way.
        const auto outside = [&](Date date) { return (start && date < *start) || (end && date > *end); };
        const auto cut = source->readChatContents("ONE", start, end);
        std::vector<Message> messages;
        for (const auto& message : whole.messages) {
            if (!outside(message.date)) messages.push_back(message);
        }
        std::vector<ConversationEvent> events;
        std::vector<ConversationEvent> earlier;
        for (const auto& event : whole.events) {
            // The start is tested before the end, so in the reversed window an event that lies
            // before the start and after the end is filed as earlier.
            if (start && event.date < *start) {
                earlier.push_back(event);
            } else if (!outside(event.date)) {
                events.push_back(event);
            }
        }
        EXPECT_EQ(cut.messages, messages);
        EXPECT_EQ(cut.events, events);
        EXPECT_EQ(cut.earlierEvents, earlier);
        // Undated messages can't be placed in or out of a window, so their count stays the same
        // for each one.
        EXPECT_EQ(cut.undated, whole.undated);
        EXPECT_EQ(cut.oversized, 0);
    }
    // The statement itself leaves the far rows out.
    const auto rowsRead = [&](std::optional<MessagesDatabase::DateWindow> window) {
        std::vector<std::int64_t> rows;
        source->database().eachMessage(
            1, window, [&](MessagesDatabase::MessageRecord&& record) { rows.push_back(record.rowID); });
        return rows;
    };
    EXPECT_EQ(rowsRead(std::nullopt).size(), 21u);
    // The order is that of the raw stored values: NULL first, then numbers with seconds ahead of
    // the far larger nanoseconds, text last. Only the ordinary rows 1, 9 and 21 are left out, at
    // 5, 100 and 100 seconds past the base. Rows 2, 7 and 8 are outside by a second or less and
    // still come through for the source to cut. Reactions, events and undated rows come through
    // whatever the window, since a late reaction (row 14) may belong to a message inside it.
    EXPECT_THAT(rowsRead(MessagesDatabase::DateWindow{base + 10, base + 20}),
                ElementsAre(12, 13, 15, 17, 2, 20, 3, 18, 6, 7, 19, 14, 4, 5, 8, 16, 10, 11));
}

// Issue 61: a window reads only the attachment rows of the rows its statement yields, yet every
// message inside it keeps all of its attachments, also one whose row other messages share.
TEST_F(MessagesDBSourceChatTest, ReadsOnlyTheAttachmentsOfTheWindowsRows) {
    // Attachment 1 is shared by messages 1, 3 and 5, of which only 3 is inside the window from 10
    // to 20; dropping the attachment along with its outside messages would take it from message 3
    // too. Row 6 has no date and row 7 is an event.
    const auto source = open(attachmentTables +
                             R"(
        INSERT INTO message (ROWID, guid, text, date, item_type, group_action_type, handle_id)
            VALUES (1, 'A', 'long before', 700000005, 0, 0, 1), (2, 'B', 'just before', 700000009.4, 0, 0, 1),
                (3, 'C', 'inside', 700000015, 0, 0, 1), (4, 'D', 'just after', 700000020.5, 0, 0, 1),
                (5, 'E', 'far after', 700000100, 0, 0, 1), (6, 'F', 'undated', NULL, 0, 0, 1),
                (7, 'G', NULL, 700000003, 3, 1, 1);
        INSERT INTO attachment (ROWID, guid, filename, transfer_name)
            VALUES (1, 'SHARED', NULL, 'shared.jpg'), (2, 'A2', NULL, 'b.jpg'), (3, 'A3', NULL, 'c.jpg'),
                (4, 'A4', NULL, 'd.jpg'), (5, 'A5', NULL, 'e.jpg'), (6, 'A6', NULL, 'f.jpg'),
                (7, 'A7', NULL, 'photo.jpg');
        INSERT INTO message_attachment_join
            VALUES (1, 1), (2, 2), (3, 3), (3, 1), (4, 4), (5, 5), (5, 1), (6, 6), (7, 7);)");
    const auto whole = source->readChatContents("ONE", std::nullopt, std::nullopt);
    // Seven rows give five messages: the undated row and the event are not in the list.
    ASSERT_EQ(whole.messages.size(), 5u);
    ASSERT_EQ(whole.messages[2].text, "inside");
    std::vector<std::string> insideIDs;
    for (const auto& attachment : whole.messages[2].attachments) insideIDs.push_back(attachment.id);
    // The ids come in the order of the join rows, (3, 3) before (3, 1), and not by attachment row.
    EXPECT_THAT(insideIDs, ElementsAre("A3", "SHARED"));
    const auto messagesWithAttachments = [&](std::optional<MessagesDatabase::DateWindow> window) {
        std::vector<std::int64_t> rows;
        for (const auto& [row, attachments] : source->database().attachments(1, window)) rows.push_back(row);
        // Sorted so that the expectations don't depend on the order in which the result is
        // iterated.
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    EXPECT_THAT(messagesWithAttachments(std::nullopt), ElementsAre(1, 2, 3, 4, 5, 6, 7));
    constexpr Date base = 700000000;
    constexpr Date nan = std::numeric_limits<Date>::quiet_NaN();
    // For 10 to 20, rows 2 (9.4) and 4 (20.5) are read because they lie within a second of a
    // bound; for 15 to 15, just row 3 is near enough. Rows 6 and 7 appear in each case, being
    // undated and an event. A NaN start switches off the narrowing at the end bound as well: row 5
    // is read although it lies 80 seconds past the end.
    const struct {
        MessagesDatabase::DateWindow window;
        std::vector<std::int64_t> read;  // within a second of the window, undated, or an event
    } cases[] = {{{base + 10, base + 20}, {2, 3, 4, 6, 7}},
                 {{base + 15, base + 15}, {3, 6, 7}},
                 {{base + 30, base + 40}, {6, 7}},
                 {{nan, base + 20}, {1, 2, 3, 4, 5, 6, 7}}};
    for (const auto& [window, read] : cases) {
        SCOPED_TRACE(::testing::Message() << window.start << " to " << window.end);
        EXPECT_EQ(messagesWithAttachments(window), read);
        const auto cut = source->readChatContents("ONE", window.start, window.end);
        std::vector<Message> messages;
        for (const auto& message : whole.messages) {
            // Written as two negated comparisons, because `message.date >= window.start` would be
            // false for a NaN start and reject each message, while this form accepts them.
            if (!(message.date < window.start) && !(message.date > window.end)) messages.push_back(message);
        }
        EXPECT_EQ(cut.messages, messages);
    }
}

// Issue 71: the copies a range read asks for by GUID are the whole chat's messages with those
// GUIDs, whatever their dates, with their reactions and attachments; the statement reads no
// other ordinary message.
TEST_F(MessagesDBSourceChatTest, ReadsTheCopiesOfGivenGUIDsAsTheWholeChatHasThem) {
    // Of the GUIDs asked for below, B, D and E are ordinary dated messages. F has no date, V is an
    // event and "unknown" matches no row, so these three yield no copy. Reaction R1 is dated long
    // after its target B and must still be attached to it.
    const auto source = open(attachmentTables +
                             R"(
        INSERT INTO message (ROWID, guid, text, date, associated_message_guid, associated_message_type,
            item_type, group_title, handle_id)
            VALUES (1, 'A', 'long before', 600000000, NULL, 0, 0, NULL, 1),
                (2, 'B', 'wanted, in nanoseconds', 700000000000000000, NULL, 0, 0, NULL, 1),
                (3, 'C', 'not wanted', 700000001, NULL, 0, 0, NULL, 1),
                (4, 'D', 'wanted, far after', 800000000, NULL, NULL, NULL, NULL, 1),
                (5, 'E', 'wanted', 700000002, NULL, 0, 0, NULL, 1),
                (6, 'F', 'wanted, undated', NULL, NULL, 0, 0, NULL, 1),
                (7, 'V', NULL, 700000003, NULL, 0, 2, 'a wanted GUID on an event', 1),
                (8, 'R1', NULL, 900000000, 'p:0/B', 2001, 0, NULL, 1),
                (9, 'R2', NULL, 500000000, 'bp:C', 2003, 0, NULL, 1);
        INSERT INTO attachment (ROWID, guid, transfer_name) VALUES (1, 'AB', 'b.jpg'), (2, 'AC', 'c.jpg');
        INSERT INTO message_attachment_join VALUES (2, 1), (3, 2);)");
    const auto whole = source->readChatContents("ONE", std::nullopt, std::nullopt).messages;
    const std::unordered_set<std::string> wanted{"B", "D", "E", "F", "V", "unknown"};
    std::vector<Message> expected;
    for (const auto& message : whole) {
        // The GUID is dereferenced unchecked, which holds because each row above has one.
        if (wanted.contains(*message.guid)) expected.push_back(message);
    }
    // Guards the comparison below: the expected list has to contain a message with both a reaction
    // and an attachment, or their loss would go unnoticed.
    ASSERT_EQ(expected.size(), 3u);
    ASSERT_EQ(expected[0].guid, "B");
    ASSERT_EQ(expected[0].reactionEvents.size(), 1u);
    ASSERT_EQ(expected[0].attachments.size(), 1u);
    // Compares the order too: by date that is B, E, D, although D has the lower row number.
    EXPECT_EQ(source->readChatCopies("ONE", wanted), expected);
    // An empty set asks for nothing and must not be taken as "no filter".
    EXPECT_THAT(source->readChatCopies("ONE", {}), IsEmpty());
    EXPECT_THAT(source->readChatCopies("NONE", wanted), IsEmpty());
    // The statement hands over the rows wanted, the reactions and the events, by date; the other
    // ordinary messages stay unread.
    std::vector<std::int64_t> rows;
    source->database().eachMessageWithGUIDs(
        1, {"B", "D"}, [&](MessagesDatabase::MessageRecord&& record) { rows.push_back(record.rowID); });
    // Ordered by raw stored date, so row 2 comes last with its nanosecond value. Rows 1, 3, 5 and
    // 6 are ordinary and not asked for. Row 9 comes through although it reacts to C, which is not
    // wanted: reactions are not filtered by target here.
    EXPECT_THAT(rows, ElementsAre(9, 7, 4, 8, 2));
}

TEST_F(MessagesDBSourceChatTest, AttachesReactionsToTheirTargets) {
    // The four reactions write their target in different ways. "p:2/G" names part 2 of G, and
    // "bp:G" has no part number and gives part 0. "p:20000/G" still finds its target but falls
    // back to part 0. "p:G", without a slash, matches no message, so three events remain.
    const auto source = open(
        R"(
        INSERT INTO message (ROWID, guid, text, date, associated_message_guid, associated_message_type,
            associated_message_emoji, handle_id, is_from_me)
            VALUES (1, 'G', 'hi', 1, NULL, 0, NULL, 0, 1), (2, 'R1', NULL, 2, 'p:2/G', 2001, '👍', 1, 0),
                (3, 'R2', NULL, 3, 'bp:G', 2006, '🎉', 0, 1),
                (4, 'R3', NULL, 4, 'p:20000/G', 3001, NULL, 1, 0),
                (5, 'R4', NULL, 5, 'p:G', 2000, NULL, 1, 0);)");
    const auto messages = source->messages("ONE", std::nullopt, std::nullopt);
    ASSERT_EQ(messages.size(), 1u);
    const auto& events = messages[0].reactionEvents;
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].kind, 2001);
    EXPECT_EQ(events[0].part, 2);
    // Row 2 stores an emoji, but for kind 2001 it is dropped; kind 2006 below keeps its own.
    EXPECT_EQ(events[0].emoji, std::nullopt);
    EXPECT_EQ(events[0].actorName, "Alice");
    EXPECT_EQ(events[1].emoji, "🎉");
    EXPECT_EQ(events[1].part, 0);
    EXPECT_EQ(events[1].actorHandle, "");
    // Type 3001 is read as the removal of 2001: the flag carries the removal, and the kind is that
    // of the reaction taken back.
    EXPECT_TRUE(events[2].isRemoval);
    EXPECT_EQ(events[2].kind, 2001);
    EXPECT_EQ(events[2].part, 0);
    EXPECT_EQ(messages[0].sender, (Participant{"me@x.org", std::nullopt, true}));
    EXPECT_EQ(messages[0].service, Service::sms);
    // The id comes from the source kind and the row, the evidence id from the message's GUID.
    EXPECT_EQ(messages[0].id, "macMessages:1");
    EXPECT_EQ(messages[0].evidenceID, "guid:G");
}

TEST_F(MessagesDBSourceChatTest, NamesSendersAndUnsentMessages) {
    // Row 1 is not from the owner and has no handle, so the sender is the chat's single member.
    // Row 2 has a retraction date and loses its text. Row 3 has no retraction date: its edit date
    // of 8 is reported as the time it was unsent, and dateEdited is then left unset. Its service
    // is NULL, so it takes the chat's SMS.
    const auto one = open(
        R"(
        INSERT INTO message (ROWID, text, date, date_edited, date_retracted, handle_id, service)
            VALUES (1, 'hi', 1, NULL, NULL, 0, ''), (2, 'gone', 2, NULL, 9, 1, 'iMessage'),
                (3, '', 3, 8, NULL, 1, NULL);)");
    const auto messages = one->messages("ONE", std::nullopt, std::nullopt);
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].sender, (Participant{"+12025550100", "Alice", false}));
    EXPECT_EQ(messages[0].service, Service::unknown);  // an empty service does not fall back to the chat's
    EXPECT_TRUE(messages[1].isUnsent);
    EXPECT_EQ(messages[1].text, "");
    EXPECT_EQ(messages[1].dateUnsent, 9.0);
    EXPECT_EQ(messages[1].service, Service::iMessage);
    EXPECT_TRUE(messages[2].isUnsent);
    EXPECT_EQ(messages[2].dateUnsent, 8.0);
    EXPECT_EQ(messages[2].dateEdited, std::nullopt);
    EXPECT_EQ(messages[2].service, Service::sms);

    // The same kind of row in a chat with two members can't be put down to either of them, so the
    // sender is "Unknown".
    const auto two = open("INSERT INTO message (ROWID, text, date, handle_id) VALUES (1, 'hi', 1, 0);", 2);
    EXPECT_EQ(two->messages("TWO", std::nullopt, std::nullopt)[0].sender,
              (Participant{"Unknown", std::nullopt, false}));
}

TEST_F(MessagesDBSourceChatTest, ReadsGroupEventKinds) {
    // No rows are needed: the records are built by hand and given straight to conversationEvents,
    // with a date of 1.0.
    const auto source = open("");
    MessagesDatabase::ChatRecord chat{.rowID = 1, .guid = "ONE"};
    const auto kindOf = [&](std::int64_t item, std::int64_t action, std::optional<std::string> other) {
        MessagesDatabase::MessageRecord record;
        record.itemType = item;
        record.groupActionType = action;
        record.otherHandle = std::move(other);
        const auto event = source->conversationEvents(record, 1.0, chat);
        // Reduces the event to its kind, so that a combination giving no event can be compared
        // with nullopt.
        return event ? std::optional(event->kind) : std::nullopt;
    };
    EXPECT_EQ(kindOf(1, 0, "x"), Kind::memberAdded);
    EXPECT_EQ(kindOf(1, 1, "x"), Kind::memberRemoved);
    // An action the reader doesn't know for item type 1 gives no event, while item type 2 below is
    // a rename even with an action of 7.
    EXPECT_EQ(kindOf(1, 2, "x"), std::nullopt);
    EXPECT_EQ(kindOf(2, 7, std::nullopt), Kind::renamed);
    EXPECT_EQ(kindOf(3, 2, std::nullopt), Kind::photoChanged);
    // For item type 3 with action 0, the other handle decides: with one, somebody was removed;
    // without one, the actor left.
    EXPECT_EQ(kindOf(3, 0, "x"), Kind::memberRemoved);
    EXPECT_EQ(kindOf(3, 0, std::nullopt), Kind::memberLeft);
    EXPECT_EQ(kindOf(4, 0, std::nullopt), std::nullopt);
    EXPECT_EQ(MessagesDBSource::serviceFromName("RCS"), Service::rcs);
    EXPECT_EQ(MessagesDBSource::serviceFromName(std::nullopt), Service::unknown);
}

TEST_F(MessagesDBSourceChatTest, StopsWhenCancelled) {
    std::string rows =
        R"(
        WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 10000)
            INSERT INTO message (ROWID, text, date, handle_id)
            SELECT x, 't', x, 1
            FROM n;)";
    const auto source = open(rows);
    std::stop_source stop;
    // The stop is requested before the read begins, and the scope makes the token the current one
    // on this thread. The read has to end with Cancelled and not return a partial chat.
    stop.request_stop();
    const platform::TaskScope scope(stop.get_token());
    EXPECT_THROW((void)source->readChatContents("ONE", std::nullopt, std::nullopt), platform::Cancelled);
}

// A long chat's records are used on another thread while the statement steps on: they still
// arrive whole and in order, and an error on either side ends the read with that error, without
// more records after it.
TEST_F(MessagesDBSourceChatTest, HandsALongChatsRecordsOverInOrderAndStopsOnEitherSidesError) {
    // Must match the 5000 written in the SQL below. The dates are 1000000 - x, so order by date is
    // the reverse of order by row and records in plain row order would fail.
    constexpr std::int64_t count = 5000;
    const auto source = open(
        R"(
        WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 5000)
            INSERT INTO message (ROWID, guid, text, date, handle_id)
            SELECT x, 'G' || x, 'text ' || x, 1000000 - x, 1
            FROM n;)");
    MessagesDatabase& database = source->database();
    std::vector<std::int64_t> rows;
    database.eachMessage(1, [&](MessagesDatabase::MessageRecord&& record) {
        // Comparing the text with the row number catches a record whose fields were mixed with
        // another's on the way between threads.
        EXPECT_EQ(record.text, "text " + std::to_string(record.rowID));
        rows.push_back(record.rowID);
    });
    // Asserted before the loop, which indexes `rows` up to this count.
    ASSERT_EQ(rows.size(), static_cast<std::size_t>(count));
    // The first record is row 5000 with the oldest date, 995000; the last is row 1 with 999999.
    for (std::int64_t index = 0; index < count; ++index) ASSERT_EQ(rows[index], count - index);
    const auto contents = source->readChatContents("ONE", std::nullopt, std::nullopt);
    ASSERT_EQ(contents.messages.size(), static_cast<std::size_t>(count));
    EXPECT_EQ(contents.messages.front().text, "text 5000");
    EXPECT_EQ(contents.messages.back().text, "text 1");

    // The reader's own error, and its cancellation, come back as they were thrown, at the
    // record that threw.
    std::size_t used = 0;
    const auto failing = [&](MessagesDatabase::MessageRecord&&) {
        if (++used == 1000) throw std::runtime_error("the reader failed");
    };
    EXPECT_THROW(database.eachMessage(1, failing), std::runtime_error);
    // The count stays at the record that threw, so the callback was not called again after its
    // error.
    EXPECT_EQ(used, 1000u);
    // A stop seen by the reader, on its own thread, or only by the statement, which leaves the
    // records it had read ahead unused.
    for (const bool readerChecks : {true, false}) {
        SCOPED_TRACE(readerChecks);
        // Each pass needs its own stop source, since a requested stop can't be taken back. The
        // scope is declared after it and so ends before it.
        std::stop_source stop;
        const platform::TaskScope scope(stop.get_token());
        used = 0;
        EXPECT_THROW(database.eachMessage(1,
                                          [&](MessagesDatabase::MessageRecord&&) {
                                              // The stop is requested while record 300 is being
                                              // used. If the reader checks, it throws at that very
                                              // record; if not, records may still arrive until the
                                              // statement notices.
                                              if (++used == 300) stop.request_stop();
                                              if (readerChecks) platform::checkCancellation();
                                          }),
                     platform::Cancelled);
        if (readerChecks) {
            EXPECT_EQ(used, 300u);
        }
        // Without the reader's check the exact number depends on the timing of the two threads, so
        // the test just requires that the read ended before the last record.
        EXPECT_LT(used, static_cast<std::size_t>(count));
    }
}

TEST_F(MessagesDBSourceChatTest, KeepsReactionsAndOrderWhenRowsArriveOutOfOrder) {
    // The reaction precedes its target, and a nanosecond date sorts before a larger stored
    // seconds value: the list still holds both reactions and runs by real date.
    const auto source = open(
        R"(
        INSERT INTO message (ROWID, guid, text, date, associated_message_guid, associated_message_type,
            handle_id)
            VALUES (1, 'R', NULL, 1, 'p:0/T', 2000, 1), (2, 'T', 'target', 2, NULL, 0, 1),
                (3, 'L', 'later', 500, NULL, 0, 1), (4, 'N', 'nanoseconds', 400000000000, NULL, 0, 1),
                (5, '', 'no guid', 600, NULL, 0, 1), (6, 'R2', NULL, 700, 'p:0/', 2001, 1);)");
    const auto messages = source->messages("ONE", std::nullopt, std::nullopt);
    ASSERT_EQ(messages.size(), 4u);
    EXPECT_EQ(messages[0].text, "target");
    // One reaction on the first message shows that the early one was kept and not dropped for want
    // of a target.
    EXPECT_EQ(messages[0].reactionEvents.size(), 1u);
    EXPECT_EQ(messages[0].reactions.size(), 1u);
    EXPECT_EQ(messages[1].text, "nanoseconds");
    EXPECT_EQ(messages[2].text, "later");
    EXPECT_EQ(messages[3].guid, std::nullopt);
    EXPECT_EQ(messages[3].reactionEvents.size(), 1u);  // a stored "" still keys its reactions
}

TEST_F(MessagesDBSourceChatTest, OrdersRowsByRealDateWhenSeveralMustMove) {
    // Stored seconds sort before stored nanoseconds: the query's order is a rotation of the
    // three middle rows, which must each land in place with their own fields.
    const auto source = open(
        R"(
        INSERT INTO message (ROWID, guid, text, date, handle_id)
            VALUES (1, 'A', 'fifty', 50, 1), (2, 'B', 'three hundred', 300, 1),
                (3, 'C', 'one hundred fifty', 150000000000, 1), (4, 'D', 'two hundred', 200000000000, 1),
                (5, 'E', 'four hundred', 400000000000, 1);)");
    const auto messages = source->messages("ONE", std::nullopt, std::nullopt);
    const std::vector<std::pair<std::string, std::string>> expected{{"A", "fifty"},
                                                                    {"C", "one hundred fifty"},
                                                                    {"D", "two hundred"},
                                                                    {"B", "three hundred"},
                                                                    {"E", "four hundred"}};
    ASSERT_EQ(messages.size(), expected.size());
    // GUID, text and merged ids are checked together, since a faulty move could put a message in
    // the right place with another one's fields. Each message was merged with no other, so its
    // list holds just its own id.
    for (std::size_t index = 0; index < expected.size(); ++index) {
        EXPECT_EQ(messages[index].guid, expected[index].first) << index;
        EXPECT_EQ(messages[index].text, expected[index].second) << index;
        EXPECT_EQ(messages[index].mergedIDs, std::vector<std::string>{messages[index].id}) << index;
    }
}

TEST_F(MessagesDBSourceChatTest, CountsAnOversizedBodyWithoutLoadingIt) {
    const fs::path file = folder() / "big.db";
    // Built without open(), whose schema already creates these tables. The message table here
    // lacks the columns for services, events and reactions, and the source has to read it all the
    // same.
    makeDatabase(file,
                 R"(
        CREATE TABLE message (ROWID INTEGER PRIMARY KEY, guid TEXT, text TEXT, attributedBody BLOB,
            date INTEGER, handle_id INTEGER);
        CREATE TABLE chat (ROWID INTEGER PRIMARY KEY, guid TEXT);
        CREATE TABLE chat_message_join (chat_id INTEGER, message_id INTEGER);
        INSERT INTO chat VALUES (1, 'BIG');
        INSERT INTO message VALUES (1, 'G', NULL, zeroblob(70000000), 5, 0), (2, 'H', 'small', NULL, 6, 0);
        INSERT INTO chat_message_join VALUES (1, 1), (1, 2);)");
    const auto source = sourceOver(file);
    const auto contents = source->readChatContents("BIG", std::nullopt, std::nullopt);
    ASSERT_EQ(contents.messages.size(), 2u);
    // The message keeps its place in the list with no text. Its body of 70000000 bytes is reported
    // through the oversized count and not as undecodable, because no decoding was tried.
    EXPECT_EQ(contents.messages[0].text, "");
    EXPECT_FALSE(contents.messages[0].bodyUndecodable);
    EXPECT_EQ(contents.oversized, 1);
    EXPECT_EQ(contents.messages[1].text, "small");
}

TEST_F(MessagesDBSourceChatTest, ReadsAttachmentsOnlyFromInsideTheAllowedFolders) {
    const fs::path home = folder() / "home";
    const fs::path attachments = home / "Library/Messages/Attachments/ab";
    fs::create_directories(attachments);
    fs::create_directories(home / "Documents");
    pelliton::testing::writeFile(attachments / "photo.jpg", "jpeg");
    pelliton::testing::writeFile(home / "Documents/secret.txt", "private");
    fs::create_symlink(home / "Documents/secret.txt", attachments / "link.jpg");
    const fs::path file = folder() / "attachments.db";
    // Written by hand because open() uses the default locator, which calls each attachment
    // missing. The first attachment is a plain file in the allowed folder, the second a link there
    // that leads to Documents, the third a path in Documents itself.
    makeDatabase(file,
                 std::string(schema) + attachmentTables +
                     R"(
            INSERT INTO message (ROWID, text, date, handle_id) VALUES (1, 'pictures', 1, 1);
            INSERT INTO chat_message_join VALUES (1, 1);
            INSERT INTO attachment
                VALUES (1, 'A1', '~/Library/Messages/Attachments/ab/photo.jpg', 'image/jpeg', 4, ''),
                    (2, 'A2', '~/Library/Messages/Attachments/ab/link.jpg', 'image/jpeg', 7, ''),
                    (3, 'A3', '~/Documents/secret.txt', 'text/plain', 7, '');
            INSERT INTO message_attachment_join VALUES (1, 1), (1, 2), (1, 3);)");
    const auto resolver = MessagesDBSource::homeAttachmentResolver(*FileURL::fromPath(home.string()));
    // The resolver is captured by copy, so the locator doesn't depend on the local variable while
    // the source holds it.
    const auto source = sourceOver(file, nullptr, [resolver](std::string_view stored) {
        return MessagesDBSource::resolvedLocation(stored, resolver);
    });
    const auto messages = source->messages("ONE", std::nullopt, std::nullopt);
    ASSERT_EQ(messages.size(), 1u);
    const auto& found = messages[0].attachments;
    ASSERT_EQ(found.size(), 3u);
    EXPECT_TRUE(found[0].isAvailable);
    // Asserted, because the next line dereferences the URL.
    ASSERT_TRUE(found[0].localURL);
    EXPECT_EQ(found[0].localURL->path(), (attachments / "photo.jpg").string());
    // Refused attachments stay in the message's list; they are just unavailable and carry no URL.
    for (std::size_t index : {1u, 2u}) {
        EXPECT_FALSE(found[index].isAvailable) << found[index].id;
        EXPECT_EQ(found[index].localURL, std::nullopt) << found[index].id;
    }
}

// Issue 60: a handle refused for its length is an absent handle, never the literal "Unknown", and
// its member still counts, so the two-member chat stays a group.
TEST_F(MessagesDBSourceChatTest, TakesARefusedHandleForAnAbsentOne) {
    // One byte more than the longest text the database accepts for a handle.
    const std::string huge(MessagesDatabase::maxListedTextBytes + 1, 'x');
    // Chat THREE has the refused handle 3 and the ordinary handle 2 as members. Were the refused
    // one not counted, the chat would have a single member: it would stop being a group, and
    // messages without a readable sender would be put down to handle 2, as happens in chat ONE.
    const auto source = open("INSERT INTO handle VALUES (3, '" + huge +
                                 "');"
                                 "INSERT INTO chat VALUES (3, 'THREE', NULL, NULL);"
                                 "INSERT INTO chat_handle_join VALUES (3, 3), (3, 2);" +
                                 R"(
        INSERT INTO message (ROWID, guid, text, date, item_type, group_action_type, handle_id,
            other_handle, associated_message_guid, associated_message_type)
            VALUES (1, 'M1', 'from the other member', 10, 0, 0, 2, 0, NULL, 0),
                (2, 'M2', 'from the refused member', 11, 0, 0, 3, 0, NULL, 0),
                (3, 'R1', NULL, 12, 0, 0, 3, 0, 'p:0/M1', 2001),
                (4, 'E1', NULL, 13, 1, 0, 3, 2, NULL, 0),
                (5, 'E2', NULL, 14, 3, 0, 2, 3, NULL, 0);)",
                             3);
    const auto conversations = source->conversations();
    const auto three = std::find_if(
        conversations.begin(), conversations.end(), [](const Conversation& c) { return c.id == "THREE"; });
    // Asserted, because the iterator is dereferenced next.
    ASSERT_NE(three, conversations.end());
    EXPECT_TRUE(three->isGroup);

    const auto contents = source->readChatContents("THREE", std::nullopt, std::nullopt);
    ASSERT_EQ(contents.messages.size(), 2u);
    EXPECT_EQ(contents.messages[0].sender.handle, "+12025550101");
    EXPECT_EQ(contents.messages[1].sender.handle, "Unknown");  // not the chat's other member
    ASSERT_EQ(contents.messages[0].reactionEvents.size(), 1u);
    EXPECT_EQ(contents.messages[0].reactionEvents[0].actorHandle, "");
    // The handle stays empty and just the display name says "Unknown", so the word can't be
    // mistaken for a stored handle.
    EXPECT_EQ(contents.messages[0].reactionEvents[0].actorName, "Unknown");
    EXPECT_THAT(contents.messages[0].reactions, ElementsAre("Liked by Unknown"));
    ASSERT_EQ(contents.events.size(), 2u);
    EXPECT_EQ(contents.events[0].kind, Kind::memberAdded);
    // With its actor refused, the addition is still an event; it has no actor, and its description
    // turns to the passive.
    EXPECT_EQ(contents.events[0].actor, std::nullopt);
    EXPECT_EQ(contents.events[0].description(), "+12025550101 was added to the conversation");
    // Removing the refused member is still a removal, not the actor leaving.
    EXPECT_EQ(contents.events[1].kind, Kind::memberRemoved);
    EXPECT_EQ(contents.events[1].target, std::nullopt);
    EXPECT_EQ(contents.events[1].description(), "+12025550101 removed someone");
}
