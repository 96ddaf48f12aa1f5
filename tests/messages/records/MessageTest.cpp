/*
 * Checks how message records derive, compare and look up their values. Construction fills in the
 * evidence ID, the merged IDs and an attachment's availability when the initializer leaves them
 * out, and keeps whatever it does give. Later tests change fields on finished records, then
 * compare them or their hashes. Hashes are only compared with each other within one run, so no
 * test depends on a particular hash value.
 */
#include "messages/records/Message.h"

#include <gtest/gtest.h>

#include "messages/records/RecordHashing.h"
#include "tests/messages/RecordPrinters.h"

namespace pelliton {
namespace {
Message message(std::optional<std::string> guid, std::string id) {
    return Message({.id = std::move(id), .guid = std::move(guid)});
}

// An empty GUID counts as no GUID: both fall back to "id:" plus the ID, while "G" yields "guid:G".
TEST(MessageTest, FillsEvidenceAndMergedIDsWhenNotGiven) {
    const Message noGuid = message(std::nullopt, "macMessages:5");
    EXPECT_EQ(noGuid.evidenceID, "id:macMessages:5");
    EXPECT_EQ(noGuid.mergedIDs, std::vector<std::string>{"macMessages:5"});
    EXPECT_EQ(message("", "macMessages:5").evidenceID, "id:macMessages:5");
    EXPECT_EQ(message("G", "macMessages:5").evidenceID, "guid:G");
    EXPECT_TRUE(noGuid.reactionEvents.empty());
    EXPECT_TRUE(noGuid.recoveredTextSources.empty());

    // An empty list that is given differs from one left out: it stays empty here, where omitting
    // it would produce {"a"}.
    const Message given({.id = "a", .guid = "G", .evidenceID = "e", .mergedIDs = std::vector<std::string>{}});
    EXPECT_EQ(given.evidenceID, "e");
    EXPECT_TRUE(given.mergedIDs.empty());
}

TEST(MessageTest, MatchesItsIdentifiers) {
    const Message found = message(std::nullopt, "macMessages:5");
    EXPECT_TRUE(found.matchesID("macMessages:5"));
    EXPECT_TRUE(found.matchesID("id:macMessages:5"));
    EXPECT_FALSE(found.matchesID("x"));
    EXPECT_FALSE(found.matchesID("MACMESSAGES:5"));
    Message merged = message("G", "mac:1");
    // The new list holds neither "guid:G" nor any form of it, so that match must come from the
    // evidence ID, which matchesID checks too.
    merged.mergedIDs = {"mac:1", "backup-1:7"};
    EXPECT_TRUE(merged.matchesID("backup-1:7"));
    EXPECT_TRUE(merged.matchesID("guid:G"));
}

TEST(MessageTest, ComparesAndHashesEveryField) {
    const Message first = message("G", "mac:1");
    Message other = first;
    EXPECT_EQ(first, other);
    EXPECT_EQ(std::hash<Message>{}(first), std::hash<Message>{}(other));
    other.source = SourceKind::iPhoneBackup;
    EXPECT_NE(first, other);
    // Unequal values may legally share a hash; this holds because these two fixed inputs do not
    // collide.
    EXPECT_NE(std::hash<Message>{}(first), std::hash<Message>{}(other));

    Message reordered = first;
    reordered.mergedIDs = {"a", "b"};
    Message swapped = first;
    swapped.mergedIDs = {"b", "a"};
    EXPECT_NE(reordered, swapped);
}

TEST(MessageTest, RewritingPreviousTextsDropsTheirDates) {
    Message edited = message("G", "mac:1");
    edited.previousVersions = {MessageVersion{.date = 5.0, .text = "one"},
                               MessageVersion{.date = {}, .text = "two"}};
    const Message before = edited;
    EXPECT_EQ(edited.previousTexts(), (std::vector<std::string>{"one", "two"}));
    // Going through plain strings loses the date 5.0 of "one". The entry "two" had no date, so the
    // first entry alone makes the records differ.
    edited.setPreviousTexts(edited.previousTexts());
    EXPECT_NE(edited, before);
    EXPECT_EQ(edited.previousVersions[0], (MessageVersion{.date = {}, .text = "one"}));
}

TEST(MessageTest, HashesListsWithTheirLength) {
    std::size_t none = 0;
    std::size_t one = 0;
    // Both seeds start at zero, so the difference can only come from what the list mixes in.
    hashMessageVersions(none, {});
    hashMessageVersions(one, {MessageVersion{}});
    EXPECT_NE(none, one);
    std::size_t absentName = 0;
    std::size_t emptyName = 0;
    hashParticipants(absentName, {Participant{.handle = "h", .displayName = {}, .isMe = false}});
    hashParticipants(emptyName, {Participant{.handle = "h", .displayName = "", .isMe = false}});
    EXPECT_NE(absentName, emptyName);
}

TEST(MessageTest, AttachmentAvailabilityFollowsTheLocalURL) {
    // The test never creates this file: availability follows from having a URL, not from looking
    // at the disk.
    const FileURL url = *FileURL::fromPath("/tmp/a.jpg");
    EXPECT_TRUE(Attachment({.id = "a", .filename = "a.jpg", .localURL = url}).isAvailable);
    EXPECT_FALSE(Attachment({.id = "a", .filename = "a.jpg"}).isAvailable);
    EXPECT_FALSE(
        Attachment({.id = "a", .filename = "a.jpg", .localURL = url, .isAvailable = false}).isAvailable);
    EXPECT_TRUE(Attachment({.id = "a", .filename = "a.jpg", .isAvailable = true}).isAvailable);
}

TEST(MessageTest, AttachmentIsAnImageByLowerCaseMIMEType) {
    EXPECT_TRUE(Attachment({.id = "a", .filename = "a", .mimeType = "image/heic"}).isImage());
    // The type is compared as written, without folding case, so callers must supply it in lower
    // case.
    EXPECT_FALSE(Attachment({.id = "a", .filename = "a", .mimeType = "IMAGE/JPEG"}).isImage());
    EXPECT_FALSE(Attachment({.id = "a", .filename = "a", .mimeType = "video/mp4"}).isImage());
    EXPECT_FALSE(Attachment({.id = "a", .filename = "a"}).isImage());
}
}  // namespace
}  // namespace pelliton
