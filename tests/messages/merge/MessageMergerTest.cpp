/*
 * Feeds small hand-built lists to the merger and checks which messages survive, which ids become
 * aliases and what the surviving copy takes from the others. Full merges come first and cover
 * matching by GUID and by content; the direct calls to combineCopies, addEarlierVersion and
 * fillGaps then pin the steps for a single pair. The last tests cover handle comparison and the
 * grouping of conversations, which relies on the same idea of equal handles. Inputs are built so
 * that one property decides each outcome, which makes the dates, texts and handles significant.
 */
#include "messages/merge/MessageMerger.h"

#include <tuple>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "messages/merge/ExportHandleNormalizer.h"
#include "tests/messages/RecordPrinters.h"
#include "tests/messages/merge/MergeBuilders.h"

namespace pelliton {
namespace {
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::MessageBuilder;
using ::testing::Pair;

std::vector<std::string> ids(const MergedMessages& merged) {
    std::vector<std::string> result;
    for (const auto& message : merged.messages) result.push_back(message.id);
    return result;
}

TEST(MessageMergerTest, MergesTheSameGUIDTwiceInOneList) {
    // The outer braces hold the lists and the inner ones the messages of a list, so this is one
    // list with two messages. Their dates lie 49 apart, far outside the content window, so only
    // the GUID can join them.
    const MergedMessages merged =
        MessageMerger::merge({{MessageBuilder("a:1", 1).guid("G"), MessageBuilder("a:2", 50).guid("G")}});
    EXPECT_THAT(ids(merged), ElementsAre("a:1"));
    EXPECT_EQ(merged.duplicatesRemoved, 1);
    // Aliases lead from the id that was dropped to the id that survived.
    EXPECT_THAT(merged.aliases, ElementsAre(Pair("a:2", "a:1")));
    // Both copies come from the same kind of source, which is listed once under the surviving id.
    EXPECT_THAT(merged.sources, ElementsAre(Pair("a:1", ElementsAre(SourceKind::macMessages))));
}

TEST(MessageMergerTest, MatchesContentWithinTheFallbackWindow) {
    // The window includes its edge: 12.0 is exactly 2 from the first date of 10 and merges into
    // one message, while 12.001 is just outside and leaves two.
    const std::tuple<Date, std::size_t> cases[] = {{12.0, 1}, {12.001, 2}};
    for (const auto& [second, expected] : cases) {
        SCOPED_TRACE(second);
        const MergedMessages merged = MessageMerger::merge(
            {{MessageBuilder("a:1", 10).text("hi")}, {MessageBuilder("b:1", second).guid("G").text("hi")}});
        EXPECT_EQ(merged.messages.size(), expected);
    }
    // Same text, sender and date, yet two different GUIDs rule out a content match. In the loop
    // above one copy has no GUID, which leaves the match open.
    const MergedMessages differentGUIDs =
        MessageMerger::merge({{MessageBuilder("a:1", 10).guid("G1").text("hi")},
                              {MessageBuilder("b:1", 10).guid("G2").text("hi")}});
    EXPECT_EQ(differentGUIDs.messages.size(), 2u);
}

TEST(MessageMergerTest, OwnerCopiesMatchWhateverTheirHandles) {
    // Two copies sent by the owner match although one handle is "Me" and the other a number. In
    // the mixed pair only one side is from the owner, so equal text and close dates are not
    // enough.
    const MergedMessages owner =
        MessageMerger::merge({{MessageBuilder("a:1", 10).fromMe("Me").text("x")},
                              {MessageBuilder("b:1", 11).fromMe("+12025550123").text("x")}});
    EXPECT_EQ(owner.messages.size(), 1u);
    const MergedMessages mixed = MessageMerger::merge(
        {{MessageBuilder("a:1", 10).fromMe().text("x")}, {MessageBuilder("b:1", 11).text("x")}});
    EXPECT_EQ(mixed.messages.size(), 2u);
}

TEST(MessageMergerTest, TheRicherCopyLeads) {
    // The read date makes b:1 the richer copy, so it leads although it comes second and is later.
    // The result keeps the leader's id and date 11, and a:1 becomes the alias.
    const MergedMessages merged = MessageMerger::merge({
        {MessageBuilder("a:1", 10).text("x")},
        {MessageBuilder("b:1", 11).text("x").with([](Message& m) { m.dateRead = 20; })},
    });
    EXPECT_THAT(ids(merged), ElementsAre("b:1"));
    EXPECT_EQ(merged.messages[0].date, 11);
    EXPECT_THAT(merged.aliases, ElementsAre(Pair("a:1", "b:1")));
    // The secondary's merged ids are appended (the algorithm as written).
    EXPECT_THAT(merged.messages[0].mergedIDs, ElementsAre("b:1", "a:1"));
}

TEST(MessageMergerTest, AnUnsentCopyRecoversTheOthersText) {
    const MergedMessages merged = MessageMerger::merge({
        {MessageBuilder("a:1", 10).guid("G").text("words")},
        {MessageBuilder("b:1", 10.5).guid("G").with([](Message& m) {
            m.isUnsent = true;
            m.dateEdited = 30;
        })},
    });
    ASSERT_EQ(merged.messages.size(), 1u);
    // The unsent copy's empty text stays in place, and the words known from the other copy go to
    // recoveredText, so a reader can tell that they were withdrawn.
    EXPECT_EQ(merged.messages[0].text, "");
    EXPECT_EQ(merged.messages[0].recoveredText, "words");
    EXPECT_TRUE(merged.messages[0].isUnsent);
    EXPECT_EQ(merged.messages[0].id, "b:1");       // the edit date makes it richer
    EXPECT_EQ(merged.messages[0].dateUnsent, 30);  // no unsent date: the edit date stands in
}

TEST(MessageMergerTest, ALaterEditWinsAndTheFormerTextIsKept) {
    // The first argument is the primary. Only the secondary has an edit date, so its text wins and
    // "old" moves into the previous versions without a date.
    const Message merged = MessageMerger::combineCopies(
        MessageBuilder("a:1").text("old"), MessageBuilder("b:1").text("new").with([](Message& m) {
            m.isEdited = true;
            m.dateEdited = 5;
        }));
    EXPECT_EQ(merged.text, "new");
    EXPECT_THAT(merged.previousVersions, ElementsAre(MessageVersion{.date = {}, .text = "old"}));
    // With no edit on either side the primary's text stands, and "B" is dropped rather than
    // recorded as an earlier version.
    const Message unedited =
        MessageMerger::combineCopies(MessageBuilder("a:1").text("A"), MessageBuilder("b:1").text("B"));
    EXPECT_EQ(unedited.text, "A");
    EXPECT_THAT(unedited.previousVersions, IsEmpty());
}

TEST(MessageMergerTest, AnEditWithoutDateIsNotLaterThanNoEdit) {
    // Both stamps stand at the distant past, so the primary's text stays and nothing is added.
    const Message merged = MessageMerger::combineCopies(
        MessageBuilder("a:1").text("A"),
        MessageBuilder("b:1").text("B").with([](Message& m) { m.isEdited = true; }));
    EXPECT_EQ(merged.text, "A");
    EXPECT_THAT(merged.previousVersions, IsEmpty());
    // The edited flag carries over from the secondary even though its text does not.
    EXPECT_TRUE(merged.isEdited);
}

TEST(MessageMergerTest, AddsEarlierVersionsOnceInDateOrder) {
    Message message = MessageBuilder("a:1").text("now");
    // The first two calls add nothing: one repeats the current text and the other is empty. Then
    // "b" enters at 5 and "a" without a date; the next call gives "a" the date 3 instead of adding
    // a second entry, and "b" at 9 leaves the stored 5 alone. Sorting by date puts "a" first.
    MessageMerger::addEarlierVersion(message, {.date = {}, .text = "now"});
    MessageMerger::addEarlierVersion(message, {.date = {}, .text = ""});
    MessageMerger::addEarlierVersion(message, {.date = 5, .text = "b"});
    MessageMerger::addEarlierVersion(message, {.date = {}, .text = "a"});
    MessageMerger::addEarlierVersion(message, {.date = 3, .text = "a"});
    MessageMerger::addEarlierVersion(message, {.date = 9, .text = "b"});
    EXPECT_THAT(message.previousVersions,
                ElementsAre(MessageVersion{.date = 3, .text = "a"}, MessageVersion{.date = 5, .text = "b"}));
}

TEST(MessageMergerTest, FillsAMissingFileFromTheSecondaryCopy) {
    Attachment missing;
    missing.filename = "p.jpg";
    // Copied from the missing one, so the two differ only in the three fields set below.
    Attachment present = missing;
    present.localURL = FileURL::fromPath("/tmp/p.jpg");
    present.byteCount = 7;
    present.isAvailable = true;
    const Message filled = MessageMerger::fillGaps(
        MessageBuilder("a:1").with([&](Message& m) { m.attachments = {missing}; }),
        MessageBuilder("b:1").guid("G").with([&](Message& m) { m.attachments = {present}; }));
    ASSERT_EQ(filled.attachments.size(), 1u);
    EXPECT_EQ(filled.attachments[0].localURL, present.localURL);
    EXPECT_EQ(filled.attachments[0].byteCount, 7);
    // The URL and byte count are filled in from the secondary, but isAvailable keeps the primary's
    // value.
    EXPECT_FALSE(filled.attachments[0].isAvailable);
    EXPECT_EQ(filled.guid, "G");
}

// Issue 36: copies with the empty GUID were all filed under one GUID key and merged.
TEST(MessageMergerTest, EmptyGUIDsDoNotJoinUnrelatedMessages) {
    // The texts differ and the dates lie 490 apart, so nothing but the empty GUID could have
    // joined these two.
    const MergedMessages merged = MessageMerger::merge({
        {MessageBuilder("a:1", 10).guid("").text("first")},
        {MessageBuilder("b:1", 500).guid("").text("second")},
    });
    EXPECT_EQ(merged.messages.size(), 2u);
    EXPECT_EQ(merged.duplicatesRemoved, 0);
}

TEST(MessageMergerTest, ALaterTextOnlyFindsTheGroupOpenedUnderIt) {
    // All three dates lie within 1 of each other, so the window would allow any pairing and the
    // text alone decides.
    const MergedMessages merged = MessageMerger::merge({
        {MessageBuilder("a:1", 10).text("A"), MessageBuilder("a:2", 10.5).text("B").with([](Message& m) {
             m.isEdited = true;
             m.dateEdited = 1;
         })},
        {MessageBuilder("b:1", 11).text("B")},
    });
    // a:1 and a:2 do not merge (different texts); b:1 joins a:2's group, opened under "B".
    EXPECT_THAT(ids(merged), ElementsAre("a:1", "a:2"));
}

TEST(MessageMergerTest, ManyCopiesOfOneTextWithTheirOwnGUIDsStayApart) {
    std::vector<Message> list;
    for (int row = 0; row < 3000; ++row)
        list.push_back(
            MessageBuilder("a:" + std::to_string(row), 10).guid("G" + std::to_string(row)).text("ok"));
    // Rows, sender, text and dates all fit, so only the GUIDs keep groups apart. The 3000 rows
    // open 3000 groups, b:1 joins one of them and b:2 opens another, which gives 3001.
    list.push_back(MessageBuilder("b:1", 11).text("ok"));
    list.push_back(MessageBuilder("b:2", 11.5).guid("late").text("ok"));
    const MergedMessages merged = MessageMerger::merge({list});
    // The GUID-less copy joins the newest group; the last copy finds no group without a GUID.
    EXPECT_EQ(merged.messages.size(), 3001u);
    EXPECT_EQ(merged.aliases.at("b:1"), "a:2999");
}

TEST(MessageMergerTest, FindsTheOneMatchingSenderAmongManyWithTheSameText) {
    // Every message here has the same text and date, so the sender has to pick the group. Both
    // copies in the second list find theirs, which leaves the 2000 people and the one number:
    // 2001.
    std::vector<Message> list;
    for (int person = 0; person < 2000; ++person) {
        list.push_back(MessageBuilder("a:" + std::to_string(person), 10)
                           .sender("p" + std::to_string(person) + "@x")
                           .text("ok"));
    }
    list.push_back(MessageBuilder("a:number", 10).sender("+12025550123").text("ok"));
    const MergedMessages merged =
        MessageMerger::merge({list,
                              {MessageBuilder("b:1", 11).sender("P7@x").text("ok"),
                               MessageBuilder("b:2", 11).sender("(202) 555-0123").text("ok")}});
    EXPECT_EQ(merged.messages.size(), 2001u);
    // P7@x and p7@x differ only in letter case, which the comparison ignores.
    EXPECT_EQ(merged.aliases.at("b:1"), "a:7");
    EXPECT_EQ(merged.aliases.at("b:2"), "a:number");  // the same number written nationally
}

TEST(MessageMergerTest, EmptyInputGivesAnEmptyResult) {
    const MergedMessages merged = MessageMerger::merge({{}, {}});
    EXPECT_THAT(merged.messages, IsEmpty());
    EXPECT_EQ(merged.duplicatesRemoved, 0);
}

// The cut falls after the first \x1f that follows some text, then after the last semicolon of what
// remains: a, b and c joined by \x1f leave b and c, while "x;y;z" leaves "z". Text made up of
// separators alone comes back whole.
TEST(MessageMergerTest, CutsTheChatIdentifierTail) {
    // The literals are split after \x1f because a hex escape takes in every hex digit that
    // follows; written together, \x1fb would be read as one escape.
    const std::tuple<std::string_view, std::string_view> cases[] = {
        {"a\x1f"
         "b\x1f"
         "c",
         "b\x1f"
         "c"},
        {"x;y;z", "z"},
        {"plain", "plain"},
        {"", ""},
        {";;;", ";;;"},
        {"\x1f\x1f", "\x1f\x1f"},
        {"\x1f"
         "a;b\x1f",
         "b"},
        {"iMessage;+;chat42\x1fSMS;-;chat43", "chat43"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(MessageMerger::chatIdentifierTail(text), expected);
    }
}

TEST(ExportHandleNormalizerTest, ComparesKeys) {
    // Two empty keys are equal as keys, but an empty handle names nobody, so matches refuses the
    // same pair.
    EXPECT_TRUE(ExportHandleNormalizer::keysMatch("", ""));
    EXPECT_FALSE(ExportHandleNormalizer::matches("", ""));
    EXPECT_TRUE(ExportHandleNormalizer::matches("(202) 555-0123", "+12025550123"));
    EXPECT_EQ(ExportHandleNormalizer::normalize("Ann@Example.com"), "ann@example.com");
}

TEST(ExportHandleNormalizerTest, GivesANationalNumberItsOneInternationalForm) {
    // The national number takes the form of the one international number in the set that ends with
    // its digits. Once +44 shares those digits below, there are two candidates and the number
    // keeps its own form.
    const auto keys = ExportHandleNormalizer::canonicalKeys({"2025550123", "+12025550123", "a@b.c", ""});
    EXPECT_EQ(keys.at("2025550123"), "+12025550123");
    EXPECT_EQ(keys.at("a@b.c"), "a@b.c");
    EXPECT_EQ(keys.at(""), "");
    const auto ambiguous =
        ExportHandleNormalizer::canonicalKeys({"2025550123", "+12025550123", "+442025550123"});
    EXPECT_EQ(ambiguous.at("2025550123"), "2025550123");
}

Conversation chat(std::string id, std::vector<Participant> participants, bool isGroup = false,
                  std::optional<std::string> identifier = {}) {
    Conversation conversation;
    conversation.id = std::move(id);
    conversation.participants = std::move(participants);
    conversation.isGroup = isGroup;
    conversation.chatIdentifier = std::move(identifier);
    return conversation;
}

TEST(MessageMergerTest, GroupsConversationsBySameParticipantsOrChatIdentifier) {
    // The owner's own entry does not count when participants are compared, so a and b both come
    // down to one number, written internationally and nationally.
    Conversation a = chat("a", {{.handle = "+12025550123"}, {.handle = "", .isMe = true}});
    a.firstDate = 5;
    Conversation b = chat("b", {{.handle = "2025550123"}});
    b.source = SourceKind::iPhoneBackup;
    b.firstDate = 3;
    b.lastDate = 9;
    const Conversation c = chat("c", {{.handle = "ANN@x.org"}});
    const Conversation d = chat("d", {{.handle = "ann@x.org"}});
    const Conversation g1 = chat("iMessage;+;chat1", {}, true, "chat1");
    // With no participants and no stored identifier, this one can be matched to g1 only through
    // the tail of its id, "chat1".
    const Conversation g2 = chat("SMS;-;chat1", {}, true);
    const Conversation lone = chat("lone", {{.handle = "", .isMe = true}});
    const auto merged = MessageMerger::mergeConversations({a, b, c, d, g1, g2, lone});
    ASSERT_EQ(merged.size(), 4u);
    // The conversation that comes first leads the group although b starts earlier; the dates are
    // the span over both members, from b's 3 to b's 9.
    EXPECT_EQ(merged[0].primary, a);
    EXPECT_THAT(merged[0].members, ElementsAre(a, b));
    EXPECT_EQ(merged[0].firstDate, 3);
    EXPECT_EQ(merged[0].lastDate, 9);
    EXPECT_THAT(merged[0].sources(), ElementsAre(SourceKind::macMessages, SourceKind::iPhoneBackup));
    EXPECT_THAT(merged[1].members, ElementsAre(c, d));
    EXPECT_THAT(merged[2].members, ElementsAre(g1, g2));
    EXPECT_THAT(merged[3].members, ElementsAre(lone));
    EXPECT_THAT(MessageMerger::mergeConversations({}), IsEmpty());
}
}  // namespace
}  // namespace pelliton
