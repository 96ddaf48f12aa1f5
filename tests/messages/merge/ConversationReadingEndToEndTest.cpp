// The index and the reader over two generated Messages databases, this computer's and a
// backup's, holding overlapping copies of one conversation.
#include <memory>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "messages/database/MessagesDBSource.h"
#include "messages/merge/ConversationIndex.h"
#include "messages/merge/LibraryReading.h"
#include "messages/merge/OpenConversationSource.h"
#include "messages/sources/OpenSource.h"
#include "tests/messages/database/DatabaseFixtures.h"

namespace pelliton {
namespace {
namespace fs = std::filesystem;
using ::testing::ElementsAre;

// Links handle 1 to chat 1 in advance, so a test must give the number 1 to the chat that is meant
// to be with +12025550100, and must not insert that link again.
const std::string schema = std::string(testing::chatTables) +
                           "INSERT INTO handle VALUES (1, '+12025550100');"
                           "INSERT INTO chat_handle_join VALUES (1, 1);";

// A library source opened over a Messages database, as the index and the reader see it.
struct OpenedSource {
    // `view` is built from `open`, and members are initialised in the order they are declared, so
    // `open` must stay declared first.
    explicit OpenedSource(OpenSource::Fields fields) : open(std::move(fields)), view(open) {}
    OpenSource open;
    OpenConversationSource view;
};

class ConversationReadingEndToEndTest : public testing::PrivateFolderTest {
protected:
    // Writes a database with one chat and opens it. The entry ID also names the file, so two
    // sources of one test need different ones. The last statement links all rows of `message` to
    // chat 1 and therefore has to come after the caller's inserts.
    std::unique_ptr<OpenedSource> source(const std::string& entryID, SourceKind kind,
                                         const std::string& chatGUID, const std::string& messages) {
        const fs::path file = folder() / (entryID + ".db");
        testing::makeDatabase(file,
                              std::string(schema) + "INSERT INTO chat VALUES (1, '" + chatGUID +
                                  "', 'iMessage', NULL);" + messages +
                                  "INSERT INTO chat_message_join SELECT 1, ROWID FROM message;");
        return openedOver(file, entryID, kind);
    }
    /// The source over a database already written.
    static std::unique_ptr<OpenedSource> openedOver(const fs::path& file, const std::string& entryID,
                                                    SourceKind kind) {
        auto database = std::make_unique<MessagesDBSource>(
            file,
            SourceInfo{.kind = kind, .label = entryID},
            [](std::string_view) { return std::optional<std::string>(); },
            nullptr,
            std::nullopt,
            [](std::string_view) { return MessagesDBSource::AttachmentLocation::missing(); },
            true);
        return std::make_unique<OpenedSource>(
            OpenSource::Fields{.entryID = entryID, .source = std::move(database)});
    }
};

TEST_F(ConversationReadingEndToEndTest, ReadsOneConversationFromOverlappingSources) {
    // Row by row: G1 is the same in both sources, the second message has no GUID, G3 was edited at
    // 310, and G4 was unsent at 410 and has lost its text.
    const auto mac = source("mac",
                            SourceKind::macMessages,
                            "iMessage;-;+12025550100",
                            R"(
               INSERT INTO message (ROWID, guid, text, date, date_edited, date_retracted, handle_id)
                   VALUES (1, 'G1', 'hello', 100, NULL, NULL, 1), (2, NULL, 'sms copy', 200, NULL, NULL, 1),
                       (3, 'G3', 'second', 300, 310, NULL, 1), (4, 'G4', '', 400, NULL, 410, 1);)");
    // The same four messages with other row numbers, the older text of G3, the text of G4 that the
    // computer lost, and G5, which the computer does not have. Of 4 + 5 = 9 rows, four are second
    // copies, which leaves five messages.
    const auto backup = source("backup-1",
                               SourceKind::iPhoneBackup,
                               "SMS;-;+12025550100",
                               R"(
               INSERT INTO message (ROWID, guid, text, date, handle_id)
                   VALUES (11, 'G1', 'hello', 100, 1), (12, NULL, 'sms copy', 201, 1),
                       (13, 'G3', 'first', 300, 1), (14, 'G4', 'secret', 400, 1),
                       (15, 'G5', 'only here', 500, 1);)");
    const auto index = ConversationIndex::build({&mac->view, &backup->view}, "US");
    ASSERT_EQ(index.conversations.size(), 1u);
    const auto& conversation = index.conversations[0];
    EXPECT_EQ(conversation.id, "with:+12025550100");
    EXPECT_THAT(conversation.sourceIDs, ElementsAre("mac", "backup-1"));

    // The reader wants a view and a chat ID, while the index names sources by entry ID, so each
    // member is matched to its view here. Members follow the index's order, computer first, which
    // is why the IDs kept below are the computer's where it has a copy.
    std::vector<LibraryReading::MemberChat> members;
    for (const auto& member : index.members.at(conversation.id)) {
        members.push_back({member.entryID == "mac" ? &mac->view : &backup->view, member.chatID});
    }
    const auto read = LibraryReading::readConversation(members, std::nullopt, std::nullopt);
    const auto& messages = read.merged.messages;
    ASSERT_EQ(messages.size(), 5u);
    EXPECT_EQ(read.merged.duplicatesRemoved, 4);
    EXPECT_EQ(messages[0].id, "mac:1");
    EXPECT_THAT(read.merged.sources.at("mac:1"),
                ElementsAre(SourceKind::macMessages, SourceKind::iPhoneBackup));
    EXPECT_EQ(read.merged.keptID("backup-1:12"), "mac:2");  // GUID-less copies a second apart
    EXPECT_EQ(messages[2].text, "second");                  // the edit seen on this computer only
    EXPECT_THAT(messages[2].previousTexts(), ElementsAre("first"));
    EXPECT_TRUE(messages[3].isUnsent);  // unsent here, its text kept by the backup
    EXPECT_EQ(messages[3].recoveredText, "secret");
    EXPECT_THAT(messages[3].recoveredTextSources, ElementsAre(SourceKind::iPhoneBackup));
    EXPECT_EQ(messages[4].id, "backup-1:15");

    // A range open on one side reaches every date on that side.
    const auto from = LibraryReading::readConversation(members, messages[3].date, std::nullopt);
    EXPECT_EQ(from.merged.messages.size(), 2u);
    const auto to = LibraryReading::readConversation(members, std::nullopt, messages[1].date);
    EXPECT_EQ(to.merged.messages.size(), 2u);
}
// Issue 60: a chat whose second member's handle was refused for its length is still a group, and
// never joins the one-to-one conversation of the member that is left.
TEST_F(ConversationReadingEndToEndTest, NeverJoinsChatsThroughARefusedMember) {
    const fs::path file = folder() / "mac.db";
    // One byte more than the longest text that is listed, so the second handle is refused while
    // the first is read normally.
    const std::string huge(MessagesDatabase::maxListedTextBytes + 1, 'x');
    // The schema has already linked chat 1 to handle 1, so just chat 2 gets links here. With its
    // second handle refused, chat 2 shows the same single person as chat 1, and keying it by that
    // person would mix a group's messages into a private conversation.
    testing::makeDatabase(file, std::string(schema) + "INSERT INTO handle VALUES (2, '" + huge + "');" + R"(
        INSERT INTO chat VALUES (1, 'iMessage;-;+12025550100', 'iMessage', NULL),
            (2, 'iMessage;+;chat42', 'iMessage', NULL);
        INSERT INTO chat_handle_join VALUES (2, 1), (2, 2);
        INSERT INTO message (ROWID, guid, text, date, handle_id) VALUES (1, 'A', 'just us', 100, 1),
            (2, 'B', 'the three of us', 200, 2);
        INSERT INTO chat_message_join VALUES (1, 1), (2, 2);)");
    const auto mac = openedOver(file, "mac", SourceKind::macMessages);
    const auto index = ConversationIndex::build({&mac->view}, "US");
    ASSERT_EQ(index.conversations.size(), 2u);
    for (const auto& conversation : index.conversations) {
        SCOPED_TRACE(conversation.id);
        EXPECT_EQ(index.members.at(conversation.id).size(), 1u);
    }
}

// Issue 48: the library hands each member chat its own view of the source, and notes were counted
// per view: one source holding an SMS and an iMessage chat with one person said its undated
// messages in two notes and its ambiguous contact twice.
TEST_F(ConversationReadingEndToEndTest, NotesOneSourceOnceThoughItHoldsTwoChats) {
    const fs::path file = folder() / "mac.db";
    // Each chat has one dated and one undated message, so a note made per view would say "1
    // message(s)" twice instead of 2 once.
    testing::makeDatabase(file, std::string(schema) + R"(
        INSERT INTO chat VALUES (1, 'SMS;-;+12025550100', 'SMS', NULL), (2, 'iMessage;-;+12025550100', 'iMessage', NULL);
        INSERT INTO chat_handle_join VALUES (2, 1);
        INSERT INTO message (ROWID, guid, text, date, handle_id) VALUES (1, 'S1', 'by text', 100, 1),
            (2, 'S2', 'undated', NULL, 1), (3, 'I1', 'by iMessage', 200, 1), (4, 'I2', 'undated too', NULL, 1);
        INSERT INTO chat_message_join VALUES (1, 1), (1, 2), (2, 3), (2, 4);)");
    // Built by hand and not through openedOver, because this test needs two views of one
    // OpenSource and a contact lookup. The lookup gives two names for a handle, which makes the
    // contact ambiguous.
    OpenSource open(OpenSource::Fields{
        .entryID = "mac",
        .source = std::make_unique<MessagesDBSource>(
            file,
            SourceInfo{.kind = SourceKind::macMessages, .label = "This computer"},
            [](std::string_view) { return std::optional<std::string>(); },
            nullptr,
            std::nullopt,
            [](std::string_view) { return MessagesDBSource::AttachmentLocation::missing(); },
            true),
        .contactNames = [](std::string_view) {
            return std::vector<std::string>{"Ann", "Anna"};
        }});
    OpenConversationSource first(open);
    OpenConversationSource second(open);
    // One view is enough for the index: it lists both chats of the source, and they join under the
    // same number.
    const auto index = ConversationIndex::build({&first}, "US");
    ASSERT_EQ(index.conversations.size(), 1u);
    const auto& chats = index.members.at(index.conversations[0].id);
    ASSERT_EQ(chats.size(), 2u);

    // Each chat is read through a different view, so the notes can be right only if they are
    // gathered per source and not per view.
    const auto read = LibraryReading::readConversation(
        {{&first, chats[0].chatID}, {&second, chats[1].chatID}}, std::nullopt, std::nullopt);
    EXPECT_EQ(read.merged.messages.size(), 2u);
    // ElementsAre also fixes the number of notes at two: one for the undated messages, one for the
    // contact.
    EXPECT_THAT(read.notes,
                ElementsAre("This computer: 2 message(s) of this conversation have no readable date (missing "
                            "or damaged) and are not included.",
                            ::testing::StartsWith("This computer: +12025550100")));
}
}  // namespace
}  // namespace pelliton
