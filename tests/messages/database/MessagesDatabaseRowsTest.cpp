/*
 * Tests the functions that turn query rows into message, chat and attachment records, and the
 * helpers they rest on, without a real Messages database. Rows are mostly literals in SELECT
 * statements run on a nearly empty database, so the SQL alone sets column names, types and NULLs.
 * Several mappers collect into sets and maps owned by the caller, and the tests check what these
 * hold after a run of rows. The helper tests need no reader: they call static functions directly,
 * with property lists built as XML text or as values.
 */
#include "messages/database/MessagesDatabase.h"

#include <limits>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "messages/database/SQLiteReader.h"
#include "tests/messages/database/DatabaseFixtures.h"
#include "tests/support/TypedStreamArchive.h"

using namespace pelliton;
using pelliton::testing::makeDatabase;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using Rows = MessagesDatabase;

namespace {
// Writes bytes as an SQLite blob literal, so that a binary archive can stand inside SQL text: the
// bytes 61 and FF become X'61FF'. No bytes give X'', which is an empty blob and not NULL.
std::string hex(const std::vector<std::uint8_t>& bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text = "X'";
    for (const auto byte : bytes) {
        // The high four bits come first, so the byte A5 gives "A" and then "5".
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text + "'";
}

// Encodes three bytes at a time as four characters, since XML property lists carry binary data as
// base64. The single byte 77 gives "TQ==".
std::string base64(const std::vector<std::uint8_t>& bytes) {
    static constexpr char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string text;
    for (std::size_t index = 0; index < bytes.size(); index += 3) {
        // Missing bytes at the end count as zero, so the group always has 24 bits to cut into four
        // pieces of six.
        const std::uint32_t group = bytes[index] << 16 |
                                    (index + 1 < bytes.size() ? bytes[index + 1] << 8 : 0) |
                                    (index + 2 < bytes.size() ? bytes[index + 2] : 0);
        text += alphabet[group >> 18 & 63];
        text += alphabet[group >> 12 & 63];
        // One leftover byte leaves both last characters as padding, two leave only the final one.
        text += index + 1 < bytes.size() ? alphabet[group >> 6 & 63] : '=';
        text += index + 2 < bytes.size() ? alphabet[group & 63] : '=';
    }
    return text;
}

std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

/// An XML property list {"ec": {key: [entry…]}} of the given parts, each entry already XML.
std::string summaryInfo(const std::vector<std::pair<std::string, std::vector<std::string>>>& parts) {
    std::string xml =
        R"(<?xml version="1.0" encoding="UTF-8"?><plist version="1.0"><dict><key>ec</key><dict>)";
    // Parts are written in the order given, not sorted, so a test can pass keys out of order and
    // see the decoder sort them.
    for (const auto& [key, entries] : parts) {
        xml += "<key>" + key + "</key><array>";
        for (const auto& entry : entries) xml += entry;
        xml += "</array>";
    }
    return xml + "</dict></dict></plist>";
}

// Stores the text as an encoded attributed string, while textEntry() stores a plain string; the
// decoder has to read both forms. The date is a whole XML element, so the caller also picks its
// type.
std::string archiveEntry(std::string_view text, std::string_view date) {
    return "<dict><key>t</key><data>" + base64(tests::attributedStringArchive(text)) + "</data><key>d</key>" +
           std::string(date) + "</dict>";
}

// The text goes in unescaped, so callers must not pass characters that are special to XML.
std::string textEntry(std::string_view text, std::string_view date) {
    return "<dict><key>t</key><string>" + std::string(text) + "</string><key>d</key>" + std::string(date) +
           "</dict>";
}

// Keeps one reader open for each test. message() and chat() map a single row of literals, while
// rows() takes any query and mapper.
class MessagesDatabaseRowsTest : public pelliton::testing::PrivateFolderTest {
protected:
    void SetUp() override {
        PrivateFolderTest::SetUp();
        // No query reads this table, as the rows come from the SELECT statements themselves.
        makeDatabase(folder() / "empty.db", "CREATE TABLE unused (x);");
        m_reader = SQLiteReader::openInPlace(folder() / "empty.db");
    }
    void TearDown() override {
        // The reader goes first, so that none is left on empty.db when the base class tears down.
        m_reader.reset();
        PrivateFolderTest::TearDown();
    }

    /// The mapper's results over the rows of `sql`.
    template <class Mapper>
    auto rows(const std::string& sql, Mapper mapper) {
        return m_reader->query(sql, {}, mapper);
    }
    // Maps one row with row ID 1 and the given columns. Columns not named are absent from the
    // result, not NULL, so each call also checks that the mapper copes without them.
    std::optional<Rows::MessageRecord> message(const std::string& columns) {
        // A fresh set for each call, as row ID 1 would otherwise be taken for a repeat from the
        // second call on.
        std::unordered_set<std::int64_t> read;
        const auto found = rows("SELECT 1 AS rowid, " + columns,
                                [&](const SQLiteRow& row) { return Rows::makeMessageRecord(row, read); });
        // A row the mapper refuses is left out of the query's results, so an empty list means that
        // it was refused.
        return found.empty() ? std::nullopt : std::optional(found.front());
    }
    // Adds no row ID, unlike message(), so callers choose it themselves and can also pass NULL.
    std::optional<Rows::ChatRecord> chat(const std::string& columns) {
        const auto found =
            rows("SELECT " + columns, [](const SQLiteRow& row) { return Rows::makeChatRecord(row); });
        return found.empty() ? std::nullopt : std::optional(found.front());
    }

    std::unique_ptr<SQLiteReader> m_reader;
};

TEST_F(MessagesDatabaseRowsTest, DecodesTheBodyOnlyWhenTheCleanedTextIsEmpty) {
    const std::string hello = hex(tests::attributedStringArchive("hello"));
    const auto decoded = message("NULL AS text, " + hello + " AS attributedBody");
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->text, "hello");
    EXPECT_TRUE(decoded->hasAttributedBody);
    EXPECT_FALSE(decoded->bodyUndecodable);
    EXPECT_FALSE(decoded->oversizedData);

    // These five bytes are no archive. The record is still made, with empty text and a flag, so
    // the message itself is not lost.
    const auto undecodable = message("NULL AS text, X'0102030405' AS attributedBody");
    EXPECT_EQ(undecodable->text, "");
    EXPECT_TRUE(undecodable->bodyUndecodable);
    EXPECT_TRUE(undecodable->hasAttributedBody);

    // U+FFFC, which is char(65532), is cleaned away together with the spaces around it, so the
    // body is decoded. Three plain spaces, in the next check, count as text and keep the body
    // unused.
    EXPECT_EQ(message("' ' || char(65532) || ' ' AS text, " + hello + " AS attributedBody")->text, "hello");
    EXPECT_EQ(message("'   ' AS text, " + hello + " AS attributedBody")->text, "   ");
    // An empty blob is no body at all.
    const auto emptyBody = message("NULL AS text, X'' AS attributedBody");
    EXPECT_FALSE(emptyBody->hasAttributedBody);
    EXPECT_FALSE(emptyBody->bodyUndecodable);
}

TEST_F(MessagesDatabaseRowsTest, MarksValuesOverTheCapWithoutReadingThem) {
    // The size column tells of a value the query held back as NULL. Since 70000000 is above the
    // cap of 67108864 bytes, the body counts as present and oversized, but not as undecodable,
    // because no decoding was tried.
    const auto oversized = message("NULL AS text, NULL AS attributedBody, 70000000 AS attributedBody_size");
    EXPECT_TRUE(oversized->hasAttributedBody);
    EXPECT_TRUE(oversized->oversizedData);
    EXPECT_FALSE(oversized->bodyUndecodable);
    EXPECT_EQ(oversized->text, "");

    // The text is already there, so the body is not needed and its size is not reported as a loss.
    const auto withText = message("'hi' AS text, NULL AS attributedBody, 70000000 AS attributedBody_size");
    EXPECT_FALSE(withText->oversizedData);
    EXPECT_TRUE(withText->hasAttributedBody);
    // Nothing else can supply the earlier versions, so an oversized summary is flagged even beside
    // text. 67108865 is one byte over the cap; 67108864, in the last check, is exactly at it and
    // passes.
    const auto summary =
        message("'hi' AS text, NULL AS message_summary_info, 67108865 AS message_summary_info_size");
    EXPECT_TRUE(summary->oversizedData);
    EXPECT_THAT(summary->previousVersions, IsEmpty());
    EXPECT_FALSE(message("'hi' AS text, 67108864 AS message_summary_info_size")->oversizedData);
}

TEST_F(MessagesDatabaseRowsTest, ReadsDatesAsAppleTimestamps) {
    // The dateRead field is the expected value for date_read and date_edited alike. There 0 means
    // no date, whereas in the date column 0 is a valid time.
    const struct {
        const char* value;
        std::optional<Date> date;
        std::optional<Date> dateRead;
    } cases[] = {
        {"0", 0.0, std::nullopt},
        {"700000000000000000", 700000000.0, 700000000.0},
        {"700000000.5", 700000000.5, 700000000.5},
        {"'2024'", std::nullopt, std::nullopt},
        {"4e9", std::nullopt, std::nullopt},
        {"NULL", std::nullopt, std::nullopt},
    };
    // Large integers are nanoseconds: 700000000000000000 divided by 1000000000 gives 700000000
    // seconds, while 700000000.5 already is in seconds. A date stored as text and the out-of-range
    // 4e9 give none.
    for (const auto& each : cases) {
        SCOPED_TRACE(each.value);
        const std::string value = each.value;
        const auto record =
            message(value + " AS date, " + value + " AS date_read, " + value + " AS date_edited");
        EXPECT_EQ(record->date, each.date);
        EXPECT_EQ(record->dateRead, each.dateRead);
        EXPECT_EQ(record->dateEdited, each.dateRead);
    }
}

TEST_F(MessagesDatabaseRowsTest, ReadsAMessageRowWhole) {
    const auto record = message(
        "'G' AS guid, 'a' AS text, 1 AS is_from_me, 'iMessage' AS service, '+1202' AS handle, 'T' AS "
        "thread_originator_guid, 'p:1/X' AS associated_message_guid, 2001 AS associated_message_type, "
        "'👍' AS associated_message_emoji, 3 AS item_type, 1 AS group_action_type, X'61FF' AS group_title, "
        "'o' AS other_handle_id, ' ' AS destination_caller_id, 'E:me@example.org' AS account");
    ASSERT_TRUE(record);
    Rows::MessageRecord expected;
    expected.rowID = 1;
    expected.guid = "G";
    expected.text = "a";
    expected.isFromMe = true;
    expected.service = "iMessage";
    expected.handle = "+1202";
    expected.threadOriginatorGUID = "T";
    expected.associatedMessageGUID = "p:1/X";
    expected.associatedMessageType = 2001;
    expected.associatedMessageEmoji = "👍";
    expected.itemType = 3;
    expected.groupActionType = 1;
    // The byte FF cannot occur in UTF-8, so it is replaced by U+FFFD, whose bytes are EF BF BD,
    // and the "a" before it is kept.
    expected.groupTitle = "a\xEF\xBF\xBD";
    expected.otherHandle = "o";
    // The blank destination_caller_id counts as no handle, so the account is used instead, without
    // its "E:" prefix.
    expected.ownHandle = "me@example.org";
    EXPECT_EQ(*record, expected);
    // Equal records must have equal hashes, or unordered containers could not find them.
    EXPECT_EQ(std::hash<Rows::MessageRecord>{}(*record), std::hash<Rows::MessageRecord>{}(expected));
    EXPECT_TRUE(record->isReaction());
    // The value "p:1/X" holds both answers: the part index 1 before the slash and the target X
    // after it.
    EXPECT_EQ(record->associatedTargetGUID(), "X");
    EXPECT_EQ(record->associatedPartIndex(), 1);

    // The first row of a message wins; a row without a row ID is skipped.
    std::unordered_set<std::int64_t> read;
    // All four rows share one set here, which is how the second row 5 is recognised as a repeat.
    const auto messages = rows(
        R"(
        SELECT 5 AS rowid, 'first' AS text
            UNION ALL SELECT 5, 'second'
            UNION ALL SELECT NULL, 'none'
            UNION ALL SELECT 6, 'third')",
        [&](const SQLiteRow& row) { return Rows::makeMessageRecord(row, read); });
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].text, "first");
    EXPECT_EQ(messages[1].text, "third");
}

TEST_F(MessagesDatabaseRowsTest, TellsUnsentFromEdited) {
    Rows::MessageRecord record;
    record.dateEdited = 5;
    // With an attachment left the message still has content, so an edit date means edited. Once
    // the attachments are cleared there is no text either, and the same date means unsent.
    record.attachments.push_back({.rowID = 1});
    EXPECT_TRUE(record.isEdited());
    EXPECT_FALSE(record.isUnsent());
    record.attachments.clear();
    EXPECT_TRUE(record.isUnsent());
    EXPECT_FALSE(record.isEdited());
    record.text = "x";
    // A retraction date makes the message unsent although it has text, and a message that is
    // unsent is not also reported as edited.
    record.dateRetracted = 6;
    EXPECT_TRUE(record.isUnsent());
    EXPECT_FALSE(record.isEdited());
    // Having an associated type is not enough to be a reaction: 2001 is one in the test above,
    // 4000 is not.
    record.associatedMessageType = 4000;
    EXPECT_FALSE(record.isReaction());
}

TEST_F(MessagesDatabaseRowsTest, ReadsChatRows) {
    // Empty strings are treated by column: an empty group_id becomes none, an empty display_name
    // stays as it is, and an empty guid, like a NULL one, is replaced by one made from the row ID.
    const auto noGUID = chat("12 AS rowid, NULL AS guid, '' AS group_id, '' AS display_name");
    EXPECT_EQ(noGUID->guid, "chat-12");
    EXPECT_EQ(noGUID->groupID, std::nullopt);
    EXPECT_EQ(noGUID->displayName, "");
    EXPECT_FALSE(noGUID->isGroup());
    EXPECT_EQ(chat("12 AS rowid, '' AS guid")->guid, "chat-12");
    // A row ID is required, and a guid does not make up for a missing one.
    EXPECT_EQ(chat("NULL AS rowid, 'g' AS guid"), std::nullopt);

    // The last addressed handle wins over the account login, after its leading space and "p:" are
    // removed. In the next check "0" counts as no handle, so the login is used.
    const auto owned =
        chat("1 AS rowid, ' p:+12025550100' AS last_addressed_handle, 'x@y.z' AS account_login");
    EXPECT_EQ(owned->ownHandle, "+12025550100");
    EXPECT_EQ(chat("1 AS rowid, '0' AS last_addressed_handle, 'e:x@y.z' AS account_login")->ownHandle,
              "x@y.z");

    // The same invalid bytes end differently: the display name is repaired with U+FFFD, while the
    // identifier is dropped.
    const auto invalid = chat("1 AS rowid, X'61FF' AS display_name, X'61FF' AS chat_identifier");
    EXPECT_EQ(invalid->displayName, "a\xEF\xBF\xBD");
    EXPECT_EQ(invalid->chatIdentifier, std::nullopt);

    const auto group = chat(
        "1 AS rowid, 'G' AS guid, 'id' AS chat_identifier, 'iMessage' AS service_name, "
        "43 AS style, 'grp' AS group_id");
    EXPECT_TRUE(group->isGroup());
    EXPECT_EQ(group->groupID, "grp");
    // With no style set, two handles make a group. Style 45 then overrules the number of members.
    Rows::ChatRecord members{.rowID = 1, .guid = "g", .handles = {"a", "b"}};
    EXPECT_TRUE(members.isGroup());
    members.style = 45;
    EXPECT_FALSE(members.isGroup());
}

TEST_F(MessagesDatabaseRowsTest, JoinsAttachmentsMembersParticipantsAndBounds) {
    // Remembers which message and attachment were already joined. The second row for 1 and 10 is
    // skipped, so the first row's values stay, while 2 and 10 is a new pair and is kept.
    Rows::PairSet pairs;
    Rows::AttachmentsByMessage byMessage;
    (void)rows(
        R"(
        SELECT 1 AS message_id, 10 AS rowid, 'g' AS guid, '~/a.jpg' AS filename, 'image/jpeg' AS mime_type,
            9 AS total_bytes, 'a.jpg' AS transfer_name
            UNION ALL SELECT 1, 10, 'again', NULL, NULL, NULL, NULL
            UNION ALL SELECT 1, 11, NULL, NULL, NULL, NULL, NULL
            UNION ALL SELECT NULL, 12, NULL, NULL, NULL, NULL, NULL
            UNION ALL SELECT 2, 10, NULL, NULL, NULL, NULL, NULL)",
        [&](const SQLiteRow& row) {
            Rows::makeAttachmentRecord(row, pairs, byMessage);
            // The records go into the maps, so the mapper returns an empty optional and adds
            // nothing to the query's own result.
            return std::optional<bool>();
        });
    // The row with a NULL message_id is dropped, as it belongs to no message. Attachment 11 has
    // nothing but its row ID and is still kept.
    ASSERT_EQ(byMessage.size(), 2u);
    EXPECT_THAT(byMessage[1],
                ElementsAre(Rows::AttachmentRecord{10, "g", "~/a.jpg", "image/jpeg", 9, "a.jpg"},
                            Rows::AttachmentRecord{.rowID = 11}));
    EXPECT_THAT(byMessage[2], ElementsAre(Rows::AttachmentRecord{.rowID = 10}));

    // One query feeds all three readers below, each of which picks its own columns by name.
    std::unordered_map<std::int64_t, std::vector<std::string>> members;
    std::unordered_map<std::int64_t, std::unordered_set<std::string>> seen;
    std::unordered_map<std::int64_t, std::vector<Rows::ChatSender>> participants;
    std::unordered_map<std::int64_t, Rows::Bounds> bounds;
    (void)rows(
        R"(
        SELECT 1 AS chat_id, '+12025550100' AS handle, 40 AS first, 3 AS n, 0 AS last
            UNION ALL SELECT 1, '+12025550100', NULL, NULL, 700000000000000000
            UNION ALL SELECT 1, '2025550100', 12, 0, NULL
            UNION ALL SELECT NULL, 'x', 1, 1, 1
            UNION ALL SELECT 2, NULL, 1, 1, 1)",
        [&](const SQLiteRow& row) {
            Rows::readMemberRow(row, members, seen);
            Rows::readParticipantRow(row, participants);
            Rows::readBoundsRow(row, bounds);
            return std::optional<bool>();
        });
    // The repeated handle is listed once. The same number without "+1" stays a separate member at
    // this stage.
    EXPECT_THAT(members[1], ElementsAre("+12025550100", "2025550100"));
    EXPECT_FALSE(members.contains(2));
    // Rows are kept as they come, neither merged nor sorted. A NULL in the first column becomes
    // the largest integer, which puts such a sender last in ascending order.
    EXPECT_THAT(participants[1],
                ElementsAre(Rows::ChatSender{40, "+12025550100"},
                            Rows::ChatSender{std::numeric_limits<std::int64_t>::max(), "+12025550100"},
                            Rows::ChatSender{12, "2025550100"}));
    // Bounds rows carry one entry per chat; the last row of a chat is the one kept.
    EXPECT_EQ(bounds[1], (Rows::Bounds{0, 12.0, std::nullopt}));
    EXPECT_EQ(bounds[2], (Rows::Bounds{1, 1.0, 1.0}));
}

TEST_F(MessagesDatabaseRowsTest, ChoosesTheOwnHandle) {
    // Tallies the value and n columns of the given rows, then returns the chosen handle together
    // with the tally, so that the checks can look at the counts too.
    const auto choose = [&](const std::string& sql) {
        Rows::OwnHandleTally tally;
        (void)rows(sql, [&](const SQLiteRow& row) {
            Rows::tallyOwnHandle(row, tally);
            return std::optional<bool>();
        });
        return std::pair(Rows::chooseOwnHandle(tally), tally);
    };
    // A phone number is preferred to an e-mail address even when it is used less, here 3 times
    // against 10.
    EXPECT_EQ(choose("SELECT 'e:a@example.com' AS value, 10 AS n UNION ALL SELECT '+12025550100', 3").first,
              "+12025550100");
    // With equal counts the smaller string wins, so the order of the rows does not matter.
    EXPECT_EQ(choose("SELECT '+12025550199' AS value, 5 AS n UNION ALL SELECT '+12025550100', 5").first,
              "+12025550100");
    // Handles are normalized before counting, so the 3 of "e:ab" and the 2 of "ab" add up to 5.
    EXPECT_EQ(choose("SELECT 'e:ab' AS value, 3 AS n UNION ALL SELECT 'ab', 2").second.at("ab"), 5);
    // Twice 9223372036854775000 does not fit in 64 bits, so the sum stops at the largest integer,
    // and the negative count after it does not lower it. A NULL count adds 0 but still creates an
    // entry, whereas "0" is no handle and gets none.
    const auto saturated = choose(
        R"(
        SELECT 'a' AS value, 9223372036854775000 AS n
            UNION ALL SELECT 'a', 9223372036854775000
            UNION ALL SELECT 'a', -5
            UNION ALL SELECT 'b', NULL
            UNION ALL SELECT '0', 7)");
    EXPECT_EQ(saturated.second.at("a"), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(saturated.second.at("b"), 0);
    EXPECT_FALSE(saturated.second.contains("0"));
    EXPECT_EQ(saturated.first, "a");
    EXPECT_EQ(choose("SELECT NULL AS value, 1 AS n").first, std::nullopt);
}

TEST(MessagesDatabaseHelpersTest, NormalizesHandles) {
    // White space is trimmed first, then an "e:" or "p:" prefix is removed, and the rest is
    // checked: "e:0" leaves "0", which is no handle. An "e:" with nothing after it gives none,
    // while a bare "p:" stays as it is, and "tel:" is not removed.
    const struct {
        std::optional<std::string_view> input;
        std::optional<std::string> expected;
    } cases[] = {
        {" E:x1 ", "x1"},
        {"p:+100", "+100"},
        {"e:", std::nullopt},
        {"E:", std::nullopt},
        {"0", std::nullopt},
        {"p:", "p:"},
        {"tel:+100", "tel:+100"},
        {std::nullopt, std::nullopt},
        {" \n ", std::nullopt},
        {"e:0", std::nullopt},
        {"\u00A0e:ann@example.com\u2003", "ann@example.com"},  // Unicode white space is trimmed too
        {"\u3000\u2028", std::nullopt},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(Rows::normalizeHandle(each.input), each.expected) << each.input.value_or("(none)");
    }
}

TEST(MessagesDatabaseHelpersTest, ReadsAssociatedGUIDs) {
    // Indexes up to 10000 are accepted, and a plus sign may precede them. A larger, negative,
    // missing or overflowing index gives 0, as does a prefix other than a lower-case "p:".
    for (const auto& [guid, index] :
         std::vector<std::pair<std::string, std::int64_t>>{{"p:3/ABC", 3},
                                                           {"p:10000/ABC", 10000},
                                                           {"p:10001/ABC", 0},
                                                           {"p:-1/ABC", 0},
                                                           {"p:/ABC", 0},
                                                           {"bp:ABC", 0},
                                                           {"p:+2/ABC", 2},
                                                           {"p:99999999999999999999/A", 0},
                                                           {"P:3/ABC", 0}}) {
        EXPECT_EQ(Rows::associatedPartIndex(guid), index) << guid;
    }
    EXPECT_EQ(Rows::associatedTargetGUID("p:0/ABC"), "ABC");
    EXPECT_EQ(Rows::associatedTargetGUID("bp:ABC"), "ABC");
    // Without a slash a "p:" value is not split, while "bp:" needs no slash to be removed.
    EXPECT_EQ(Rows::associatedTargetGUID("p:ABC"), "p:ABC");
    // Only the first slash separates the part from the target, so later ones stay in the GUID.
    EXPECT_EQ(Rows::associatedTargetGUID("p:1/A/B"), "A/B");
}

TEST(MessagesDatabaseHelpersTest, GuardsBlobColumnsAndKeepsFormerMembersOnce) {
    // A column the table lacks is selected as NULL under both names, so the query stays valid and
    // the mapper finds the names it expects.
    EXPECT_EQ(Rows::guardedBlobColumn("attributedBody", {"text"}),
              "NULL AS attributedBody, NULL AS attributedBody_size");
    // Column names match regardless of case. The length test is part of the SQL, so a value over
    // the cap is never handed to the reader, and the size column still tells that it exists.
    EXPECT_EQ(Rows::guardedBlobColumn("attributedBody", {"attributedbody"}),
              "CASE WHEN length(m.attributedBody) <= 67108864 THEN m.attributedBody END AS attributedBody, "
              "CASE WHEN typeof(m.attributedBody) = 'blob' THEN length(m.attributedBody) END AS "
              "attributedBody_size");
    // The set already holds a current member, and "tel:+1 202 555 0100" has the same canonical
    // form, so it is left out. The two spellings of the address are one handle, and the first
    // spelling is kept.
    std::unordered_set<std::string> seen{"+12025550100"};
    EXPECT_THAT(Rows::uniqueByCanonicalHandle({"tel:+1 202 555 0100", "A@x.org", "a@x.org", "+44"}, seen),
                ElementsAre("A@x.org", "+44"));
    EXPECT_EQ(MessagesDatabaseError::notAMessagesDatabase("no message table").description(),
              "Not a readable Messages database: no message table");
}

TEST(MessagesDatabaseHelpersTest, OrdersSummaryKeys) {
    std::vector<std::string> keys{"x", "", "10", "2", "-1", "+3", "02"};
    // Keys that are numbers come first, by value, so 2 precedes 10; the others follow as text.
    // "02" and "2" are equal as numbers, yet they change places under a stable sort, so the text
    // settles the tie.
    std::stable_sort(keys.begin(), keys.end(), Rows::summaryKeyPrecedes);
    EXPECT_THAT(keys, ElementsAre("-1", "02", "2", "+3", "10", "", "x"));
}

TEST(MessagesDatabaseHelpersTest, DecodesSummaryInfo) {
    // The keys are out of order on purpose: 2 and 10 have to come first, then the empty key, then
    // "x". The string entry and the entry whose text is a number are skipped without losing their
    // neighbours.
    const std::string xml = summaryInfo({
        {"10", {textEntry("ten", "<real>1</real>")}},
        {"2", {archiveEntry("first", "<real>700000000.0</real>"), textEntry("now", "<real>7.0e17</real>")}},
        {"x", {textEntry("ex", "<date>2020-01-01T00:00:00Z</date>"), "<string>not an entry</string>"}},
        {"", {textEntry("blank", "<integer>0</integer>"), "<dict><key>t</key><integer>1</integer></dict>"}},
    });
    const auto versions = Rows::decodeSummaryInfo(bytesOf(xml), "now");
    // The entry "now" is absent because it equals the current text passed in. The last date is
    // 2020-01-01 counted from 2001-01-01: 6939 days of 86400 seconds are 599529600.
    EXPECT_THAT(versions,
                ElementsAre(MessageVersion{700000000.0, "first"},
                            MessageVersion{1.0, "ten"},
                            MessageVersion{std::nullopt, "blank"},
                            MessageVersion{599529600.0, "ex"}));
    // Data that cannot be parsed gives an empty list and no exception.
    EXPECT_THAT(Rows::decodeSummaryInfo(bytesOf("no property list"), "now"), IsEmpty());
    EXPECT_THAT(Rows::decodeSummaryInfo(bytesOf(summaryInfo({})), ""), IsEmpty());
    // "ec" that is no dictionary, and parts that are no arrays.
    EXPECT_THAT(Rows::decodeSummaryInfo(
                    bytesOf(R"(<plist version="1.0"><dict><key>ec</key><array/></dict></plist>)"), ""),
                IsEmpty());
    EXPECT_THAT(Rows::decodeSummaryInfo(
                    bytesOf(R"(<plist version="1.0"><dict><key>ec</key><dict><key>1</key><string>a</string>)"
                            R"(</dict></dict></plist>)"),
                    ""),
                IsEmpty());
}

TEST(MessagesDatabaseHelpersTest, MakesMessageVersionsFromEntries) {
    using platform::PropertyList;
    // Leaves the "d" key out altogether when no date is passed, which is how an undated entry is
    // made.
    const auto entry = [](PropertyList text, std::optional<PropertyList> date) {
        PropertyList::Dictionary dictionary{{"t", std::move(text)}};
        if (date) dictionary.emplace_back("d", std::move(*date));
        return Rows::makeMessageVersion(dictionary);
    };
    const auto archive = tests::attributedStringArchive("old");
    EXPECT_EQ(entry(PropertyList(PropertyList::Data(archive)), std::nullopt),
              (MessageVersion{std::nullopt, "old"}));
    // A version needs readable text: three bytes that are no archive, or a number in place of
    // text, give none even though a date is present.
    EXPECT_EQ(entry(PropertyList(PropertyList::Data{1, 2, 3}), PropertyList(1.0)), std::nullopt);
    EXPECT_EQ(entry(PropertyList(std::int64_t{5}), PropertyList(1.0)), std::nullopt);
    // The trailing newline and U+FFFC are cleaned off, and an integer date is accepted as well as
    // a real one.
    EXPECT_EQ(entry(PropertyList(std::string("a\n\xEF\xBF\xBC")), PropertyList(std::int64_t{7})),
              (MessageVersion{7.0, "a"}));
    // A number out of range gives no date; a date value is taken as it is.
    EXPECT_EQ(entry(PropertyList(std::string("a")), PropertyList(4e9))->date, std::nullopt);
    EXPECT_EQ(
        entry(PropertyList(std::string("a")), PropertyList(std::numeric_limits<double>::infinity()))->date,
        std::nullopt);
    EXPECT_EQ(entry(PropertyList(std::string("a")), PropertyList(PropertyList::Date{-5e9}))->date, -5e9);
    EXPECT_EQ(Rows::makeMessageVersion({}), std::nullopt);
}
}  // namespace
