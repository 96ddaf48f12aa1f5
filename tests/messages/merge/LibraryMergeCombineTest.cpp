/*
 * Checks how LibraryMerge::combineCopies makes one message from the copies that several sources
 * hold of it, and two of its helpers, mergeReactions and orderVersions, directly. Most tests give
 * each copy a part of the truth and check which part wins: the latest edit, the unsent state, the
 * attachment with a file, the first GUID. Copy order matters, since the first copy settles what
 * nothing else decides. What loses is not simply dropped: older texts become versions, and gaps in
 * the chosen attachment are filled from the others.
 */
#include "messages/merge/LibraryMerge.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/messages/RecordPrinters.h"
#include "tests/messages/merge/MergeBuilders.h"

namespace pelliton {
namespace {
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::MessageBuilder;

// Takes the list by value so that tests can write builders in place, which convert to messages.
// The order of the list is the order of the copies.
Message combine(std::vector<Message> copies) { return LibraryMerge::combineCopies(copies); }

// Without a size the byte count is unknown, which is not the same as zero when attachments are
// matched by name.
Attachment attachment(std::string id, std::string filename, std::optional<std::int64_t> size = {}) {
    Attachment result;
    result.id = std::move(id);
    result.filename = std::move(filename);
    result.byteCount = size;
    return result;
}

// The empty GUID and the odd evidence ID would not survive being worked out anew, so equality
// shows that a single copy is passed through as it is.
TEST(LibraryMergeCombineTest, ReturnsASingleCopyUnchanged) {
    Message only = MessageBuilder("a:1", 3).guid("").text("x").with([](Message& m) {
        m.reactions = {"Loved by Ann"};
        m.evidenceID = "odd";
    });
    EXPECT_EQ(combine({only}), only);
}

TEST(LibraryMergeCombineTest, TakesTheFirstPresentGUIDEvenWhenEmpty) {
    const Message withG = combine({MessageBuilder("a:1"), MessageBuilder("b:1").guid("G")});
    EXPECT_EQ(withG.guid, "G");
    EXPECT_EQ(withG.evidenceID, "guid:G");
    // An empty GUID is present and so is taken over, but it identifies nothing. The evidence ID
    // therefore falls back to the first copy's own ID.
    const Message withEmpty = combine({MessageBuilder("a:1"), MessageBuilder("b:1").guid("")});
    EXPECT_EQ(withEmpty.guid, "");
    EXPECT_EQ(withEmpty.evidenceID, "id:a:1");
    EXPECT_THAT(withEmpty.mergedIDs, ElementsAre("a:1", "b:1"));
}

// The three copies each know a different part: "Me" is a placeholder and gives way to the real
// number of the third, and the name comes from the second, whose handle is empty.
TEST(LibraryMergeCombineTest, CompletesTheOwnersHandleAndName) {
    const Message merged = combine({
        MessageBuilder("a:1").fromMe("Me"),
        MessageBuilder("b:1").fromMe("").with([](Message& m) { m.sender.displayName = "Owner"; }),
        MessageBuilder("c:1").fromMe("+12025550123"),
    });
    EXPECT_EQ(merged.sender, (Participant{.handle = "+12025550123", .displayName = "Owner", .isMe = true}));
}

// Unsending outranks the other copy's edit, so the edit flag and its date are cleared although the
// text comes from that very copy. The text appears as recovered too, along with the source that
// kept it.
TEST(LibraryMergeCombineTest, RecoversTheTextOfAMessageUnsentOnOneDevice) {
    const Message merged = combine({
        MessageBuilder("mac:1").with([](Message& m) {
            m.isUnsent = true;
            m.dateUnsent = 50;
        }),
        MessageBuilder("backup:1").text("T").source(SourceKind::iPhoneBackup).with([](Message& m) {
            m.isEdited = true;
            m.dateEdited = 20;
        }),
    });
    EXPECT_EQ(merged.text, "T");
    EXPECT_EQ(merged.recoveredText, "T");
    EXPECT_TRUE(merged.isUnsent);
    EXPECT_FALSE(merged.isEdited);
    EXPECT_EQ(merged.dateEdited, std::nullopt);
    EXPECT_EQ(merged.dateUnsent, 50);
    EXPECT_THAT(merged.recoveredTextSources, ElementsAre(SourceKind::iPhoneBackup));
}

// Two unsent copies without text leave nothing to recover. The undecodable mark stays as long as
// no copy has a text, and goes when one does, since the merged message can then be read.
TEST(LibraryMergeCombineTest, AllCopiesUnsentWithoutTextRecoverNothing) {
    const Message merged = combine({
        MessageBuilder("a:1").with([](Message& m) { m.isUnsent = true; }),
        MessageBuilder("b:1").with([](Message& m) {
            m.isUnsent = true;
            m.bodyUndecodable = true;
        }),
    });
    EXPECT_EQ(merged.recoveredText, std::nullopt);
    EXPECT_THAT(merged.recoveredTextSources, IsEmpty());
    EXPECT_TRUE(merged.bodyUndecodable);
    const Message withText =
        combine({MessageBuilder("a:1").with([](Message& m) { m.bodyUndecodable = true; }),
                 MessageBuilder("b:1").text("x")});
    EXPECT_FALSE(withText.bodyUndecodable);
}

TEST(LibraryMergeCombineTest, TheLatestEditWinsAndEarlierTextsBecomeVersions) {
    const Message merged = combine({
        MessageBuilder("a:1").text("A").with([](Message& m) {
            // The dated version is deliberately first in the list, so the expected order must come
            // from sorting.
            m.previousVersions = {{.date = 5, .text = "old dated"}, {.date = {}, .text = "old undated"}};
        }),
        MessageBuilder("b:1").text("B").with([](Message& m) {
            m.isEdited = true;
            m.dateEdited = 30;
            m.previousVersions = {{.date = 2, .text = "B"}};  // the result's own text is dropped
        }),
    });
    EXPECT_EQ(merged.text, "B");
    EXPECT_TRUE(merged.isEdited);
    EXPECT_EQ(merged.dateEdited, 30);
    // The first copy's text "A" lost to the edit and becomes a version without a date. Undated
    // versions precede dated ones, so it follows "old undated" and stands before the one of date
    // 5.
    EXPECT_THAT(merged.previousVersions,
                ElementsAre(MessageVersion{.date = {}, .text = "old undated"},
                            MessageVersion{.date = {}, .text = "A"},
                            MessageVersion{.date = 5, .text = "old dated"}));
}

// The edit counts and its date is kept, but the earlier text equals the result, and a version must
// differ from the final text to be worth listing.
TEST(LibraryMergeCombineTest, ASameTextEditAddsNoVersion) {
    const Message merged = combine({
        MessageBuilder("a:1").text("A"),
        MessageBuilder("b:1").text("A").with([](Message& m) {
            m.isEdited = true;
            m.dateEdited = 9;
        }),
    });
    EXPECT_TRUE(merged.isEdited);
    EXPECT_EQ(merged.dateEdited, 9);
    EXPECT_THAT(merged.previousVersions, IsEmpty());
}

// The copy with a file wins although it comes second. It lacks type and size, which are filled in
// from the described copy so that the choice loses nothing.
TEST(LibraryMergeCombineTest, KeepsTheAttachmentWithAFileAndFillsItsGaps) {
    Attachment onDisk = attachment("att", "a.jpg");
    onDisk.localURL = FileURL::fromPath("/tmp/a.jpg");
    Attachment described = attachment("att", "a.jpg", 100);
    described.mimeType = "image/jpeg";
    const Message merged = combine({
        MessageBuilder("a:1").with([&](Message& m) { m.attachments = {described}; }),
        MessageBuilder("b:1").with([&](Message& m) { m.attachments = {onDisk}; }),
    });
    ASSERT_EQ(merged.attachments.size(), 1u);
    EXPECT_EQ(merged.attachments[0].localURL, onDisk.localURL);
    EXPECT_EQ(merged.attachments[0].mimeType, "image/jpeg");
    EXPECT_EQ(merged.attachments[0].byteCount, 100);
}

TEST(LibraryMergeCombineTest, MatchesAttachmentsByNameWhenSizesAllow) {
    // The IDs differ, so the name has to match. Two known sizes must agree: 100 and 200 stay two
    // attachments. An unknown size contradicts nothing, so the last two cases join.
    const std::tuple<std::optional<std::int64_t>, std::optional<std::int64_t>, std::size_t> cases[] = {
        {100, 200, 2},
        {100, 100, 1},
        {{}, 200, 1},
        {100, {}, 1},
    };
    for (const auto& [first, second, expected] : cases) {
        const Message merged = combine({
            MessageBuilder("a:1").with(
                [&](Message& m) { m.attachments = {attachment("x", "f.pdf", first)}; }),
            MessageBuilder("b:1").with(
                [&](Message& m) { m.attachments = {attachment("y", "f.pdf", second)}; }),
        });
        EXPECT_EQ(merged.attachments.size(), expected);
    }
}

// Issue 36: an attachment stored without a GUID has the empty id; two such files are not one.
TEST(LibraryMergeCombineTest, NeverMatchesAttachmentsByAnEmptyID) {
    // Names and sizes differ as well, so the empty ID is the one thing that could wrongly join
    // them.
    const Message merged = combine({
        MessageBuilder("a:1").with([](Message& m) { m.attachments = {attachment("", "one.jpg", 10)}; }),
        MessageBuilder("b:1").with([](Message& m) { m.attachments = {attachment("", "two.jpg", 20)}; }),
    });
    EXPECT_EQ(merged.attachments.size(), 2u);
}

// Issue 48: the first copy's file has no id and meets the second by name; the second's copy (with a
// file) is kept and brings its id, under which the third copy, named otherwise, must find it.
TEST(LibraryMergeCombineTest, FindsACombinedAttachmentByTheIDItTookOver) {
    Attachment onDisk = attachment("att", "a.jpg");
    onDisk.localURL = FileURL::fromPath("/tmp/a.jpg");
    const Message merged = combine({
        MessageBuilder("a:1").with([](Message& m) { m.attachments = {attachment("", "a.jpg")}; }),
        MessageBuilder("b:1").with([&](Message& m) { m.attachments = {onDisk}; }),
        MessageBuilder("c:1").with(
            [](Message& m) { m.attachments = {attachment("att", "IMG_0001.jpg", 5)}; }),
    });
    ASSERT_EQ(merged.attachments.size(), 1u);
    EXPECT_EQ(merged.attachments[0].localURL, onDisk.localURL);
    // The third copy is the only one with a size, so the 5 proves that it was found and combined.
    EXPECT_EQ(merged.attachments[0].byteCount, 5);
}

// Two attachments in one copy are two files even under the same ID. The second copy's single
// attachment can therefore join one of them: it pairs with the first, replaces it and takes over
// its size 1, while "f2" stays untouched.
TEST(LibraryMergeCombineTest, NeverCombinesTwoAttachmentsOfOneCopy) {
    const Message merged = combine({
        MessageBuilder("a:1").with([](Message& m) {
            m.attachments = {attachment("x", "f1", 1), attachment("x", "f2", 2)};
        }),
        MessageBuilder("b:1").with([](Message& m) {
            Attachment later = attachment("x", "f3");
            later.isAvailable = true;
            m.attachments = {later};
        }),
    });
    ASSERT_EQ(merged.attachments.size(), 2u);
    EXPECT_EQ(merged.attachments[0].filename, "f3");  // the available copy scores higher
    EXPECT_EQ(merged.attachments[0].byteCount, 1);
    EXPECT_EQ(merged.attachments[1].filename, "f2");
}

// A record one copy's damaged database lost stands for an attachment only while no other copy
// read as many as that copy names.
TEST(LibraryMergeCombineTest, DropsALostRecordWhereAnotherCopyReadTheAttachments) {
    Attachment lost = attachment("attachment:7", "attachment-7");
    lost.isRecordLost = true;
    // The computer names two attachments, one of them lost. In the first case the phone read two
    // as well, so the lost one must be among them and its record goes. With one or none read by
    // the phone, the record is the last sign of the missing attachment and stays.
    const std::tuple<std::vector<Attachment>, std::vector<std::string>> cases[] = {
        {{attachment("a", "a.jpg"), attachment("b", "b.jpg")}, {"a", "b"}},
        {{attachment("a", "a.jpg")}, {"a", "attachment:7"}},
        {{}, {"a", "attachment:7"}},
    };
    for (const auto& [phone, expected] : cases) {
        const Message merged = combine({
            MessageBuilder("mac:1").with([&](Message& m) {
                m.attachments = {attachment("a", "a.jpg"), lost};
            }),
            MessageBuilder("phone:1").with([&](Message& m) { m.attachments = phone; }),
        });
        std::vector<std::string> ids;
        for (const Attachment& each : merged.attachments) ids.push_back(each.id);
        EXPECT_EQ(ids, expected);
    }
}

// Events with a GUID meet by it. The others meet by date, actor handle and kind; the name is left
// out, because each device may have its own name for one contact. The first copy's event is the
// one kept, here with "Ann".
TEST(LibraryMergeCombineTest, MergesReactionEventsByGUIDAndByContentWithoutNames) {
    const ReactionEvent withGUID({.guid = "R1", .date = 1, .actorHandle = "+12025550199", .kind = 2000});
    ReactionEvent withoutGUID({.date = 2, .actorHandle = "+12025550199", .actorName = "Ann", .kind = 2001});
    ReactionEvent renamed = withoutGUID;
    renamed.actorName = "Annie";
    const Message merged = combine({
        MessageBuilder("a:1").with([&](Message& m) {
            m.reactionEvents = {withGUID, withoutGUID};
        }),
        MessageBuilder("b:1").with([&](Message& m) {
            m.reactionEvents = {withGUID, renamed};
        }),
    });
    EXPECT_THAT(merged.reactionEvents, ElementsAre(withGUID, withoutGUID));
}

TEST(LibraryMergeCombineTest, TheLatestEventNamesTheActor) {
    const ReactionEvent early({.date = 1, .actorHandle = "+12025550199", .actorName = "Old", .kind = 2000});
    const ReactionEvent late(
        {.date = 5, .actorHandle = "+1 202 555 0199", .actorName = "New", .kind = 2001, .part = 1});
    // The later event is listed first, so the name must be chosen by date and not by position. The
    // two handles are spellings of one number, and so the older event's text has to use the newer
    // name as well.
    const Message message = MessageBuilder("a:1").with([&](Message& m) { m.reactionEvents = {late, early}; });
    // mergeReactions takes pointers, so `message` has to be a named object that outlives the call.
    const auto [texts, events] = LibraryMerge::mergeReactions({&message});
    ASSERT_EQ(texts.size(), 2u);
    for (const auto& text : texts) EXPECT_THAT(text, ::testing::HasSubstr("New"));
}

// The first copy knows its reactions just as texts, so the events of the second cannot replace
// them. Both text lists are joined in copy order with "Liked by Bo" listed once, and an event
// repeated within one copy is also kept once.
TEST(LibraryMergeCombineTest, ReactionsKnownOnlyAsTextsAreJoined) {
    const ReactionEvent event({.guid = "R", .date = 1, .actorHandle = "+12025550199", .kind = 2000});
    const Message merged = combine({
        MessageBuilder("a:1").with([](Message& m) {
            m.reactions = {"Loved by Ann", "Liked by Bo"};
        }),
        MessageBuilder("b:1").with([&](Message& m) {
            m.reactions = {"Liked by Bo", "Laughed at by Cy"};
            m.reactionEvents = {event, event};
        }),
    });
    EXPECT_THAT(merged.reactions, ElementsAre("Loved by Ann", "Liked by Bo", "Laughed at by Cy"));
    EXPECT_THAT(merged.reactionEvents, ElementsAre(event));
}

// The sort has to be stable: "u1" and "u2" have no date, "a" and "b" share date 1, and both pairs
// keep the order they came in.
TEST(LibraryMergeCombineTest, OrdersVersionsUndatedFirst) {
    EXPECT_THAT(LibraryMerge::orderVersions({{.date = 3, .text = "c"},
                                             {.date = {}, .text = "u1"},
                                             {.date = 1, .text = "a"},
                                             {.date = {}, .text = "u2"},
                                             {.date = 1, .text = "b"}}),
                ElementsAre(MessageVersion{.date = {}, .text = "u1"},
                            MessageVersion{.date = {}, .text = "u2"},
                            MessageVersion{.date = 1, .text = "a"},
                            MessageVersion{.date = 1, .text = "b"},
                            MessageVersion{.date = 3, .text = "c"}));
}
}  // namespace
}  // namespace pelliton
