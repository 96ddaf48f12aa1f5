/*
 * Checks how ConversationIndex::build turns the chat lists of several in-memory sources into one
 * ordered list of conversations. Chats are joined when they share a group key or the same other
 * person, and the resulting ID is the key into `members`, which names the source and chat behind
 * each conversation. The expected IDs show the kind of identity used: "group:" for a group key,
 * "with:" for a single other person and "chat:" with source and chat ID where nothing can be
 * joined by. Further tests cover collected problems, cancellation, sorting, titles and the merging
 * of participant lists.
 */
#include "messages/merge/ConversationIndex.h"

#include <stdexcept>
#include <string>
#include <string_view>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/Cancellation.h"
#include "tests/messages/RecordPrinters.h"
#include "tests/messages/merge/FakeSource.h"

namespace pelliton {
namespace {
using ::testing::ElementsAre;
using testing::FakeSource;
using ::testing::IsEmpty;
using ::testing::Pair;

// The owner is marked by `isMe`, not by a handle. It does not count as the other person, so a list
// of one handle and `me` still gives a "with:" key.
const Participant me{.handle = "", .displayName = {}, .isMe = true};

// Title, dates and group fields stay at their defaults; tests that depend on them set them on the
// returned value.
Conversation chat(std::string id, std::int64_t count, std::vector<Participant> participants = {}) {
    Conversation conversation;
    conversation.id = std::move(id);
    conversation.messageCount = count;
    conversation.participants = std::move(participants);
    return conversation;
}

// A group holds one other person and the owner, just as a one-to-one chat does, so `isGroup` is
// what keeps it from being keyed by that person. Passing {} for the identifier means none is
// known, which leaves the group ID or the chat GUID to identify the group.
Conversation group(std::string id, std::int64_t count, std::optional<std::string> identifier,
                   std::optional<std::string> groupID = {}) {
    Conversation conversation = chat(std::move(id), count, {{.handle = "+12025550111"}, me});
    conversation.isGroup = true;
    conversation.chatIdentifier = std::move(identifier);
    conversation.groupID = std::move(groupID);
    return conversation;
}

// Keeps the index's own order, so that ElementsAre on the result checks the sorting as well as the
// IDs.
std::vector<std::string> ids(const ConversationIndex& index) {
    std::vector<std::string> result;
    for (const auto& conversation : index.conversations) result.push_back(conversation.id);
    return result;
}

// The two GUIDs differ in their service part, "iMessage" and "SMS", so the join must come from the
// shared "chat42".
TEST(ConversationIndexTest, JoinsOneGroupHeldByThisComputerAndABackup) {
    FakeSource mac("mac");
    mac.chats = {group("iMessage;+;chat42", 5, "chat42")};
    FakeSource backup("backup-1", "iPhone");
    backup.chats = {group("SMS;+;chat42", 7, "chat42")};
    const auto index = ConversationIndex::build({&mac, &backup}, "US");
    ASSERT_EQ(index.conversations.size(), 1u);
    const auto& conversation = index.conversations[0];
    EXPECT_EQ(conversation.id, "group:chat42");
    EXPECT_EQ(conversation.conversation.id, "group:chat42");
    EXPECT_THAT(conversation.sourceIDs, ElementsAre("mac", "backup-1"));
    // Counts of different sources are not added up: 5 and 7 may be copies of the same messages, so
    // the larger is expected and not 12.
    EXPECT_EQ(conversation.conversation.messageCount, 7);
    // Members keep the chat ID that their own source uses, since a source can be asked to read a
    // chat by that ID alone.
    EXPECT_THAT(index.members.at("group:chat42"),
                ElementsAre(ConversationMember{"mac", "iMessage;+;chat42"},
                            ConversationMember{"backup-1", "SMS;+;chat42"}));
}

// The region "US" completes 2025550123 to +12025550123, which makes both chats one conversation.
// Within one source the chats hold different messages, so here the counts do add up: 3 + 4 = 7.
// The third chat has no messages and gets no conversation.
TEST(ConversationIndexTest, JoinsANationalAndAnInternationalChatOfOneSource) {
    FakeSource mac("mac");
    mac.chats = {chat("SMS;-;2025550123", 3, {{.handle = "2025550123"}, me}),
                 chat("iMessage;-;+12025550123", 4, {{.handle = "+12025550123"}, me}),
                 chat("empty", 0, {{.handle = "+447700900123"}, me})};
    const auto index = ConversationIndex::build({&mac}, "US");
    ASSERT_EQ(index.conversations.size(), 1u);
    EXPECT_EQ(index.conversations[0].id, "with:+12025550123");
    EXPECT_EQ(index.conversations[0].conversation.messageCount, 7);
    EXPECT_THAT(index.conversations[0].sourceIDs, ElementsAre("mac"));
    // The chat without messages must leave no entry here either, or `members` would hold a key
    // that no conversation has.
    EXPECT_EQ(index.members.size(), 1u);
}

// The order of `problems` is part of the check: sources in the order given, and within a source
// its warnings before the failure of its chat list.
TEST(ConversationIndexTest, CollectsProblemsAndGoesOnWithTheNextSource) {
    FakeSource broken("backup-1");
    broken.backup = true;
    broken.warningTexts = {"contacts: damaged"};
    // Thrown as a SourceFailure, which is no LibraryError, so build has to map it; `backup`
    // decides that it becomes backupUnreadable.
    broken.chatListFailure = "could not be read";
    FakeSource mac("mac");
    mac.warningTexts = {"wal damaged"};
    mac.chats = {chat("c1", 1, {{.handle = "a@b.c"}, me})};
    const auto index = ConversationIndex::build({&broken, &mac}, "US");
    // The chat list's own error is mapped for a backup; the warnings come as they are.
    EXPECT_THAT(index.problems,
                ElementsAre(LibraryError::messagesUnreadable("contacts: damaged"),
                            LibraryError::backupUnreadable("could not be read"),
                            LibraryError::messagesUnreadable("wal damaged")));
    // Issue 79: the source whose chats could not be read is named, so it can be listed as unread.
    EXPECT_THAT(index.unreadSources,
                ElementsAre(Pair("backup-1", LibraryError::backupUnreadable("could not be read"))));
    EXPECT_THAT(ids(index), ElementsAre("with:a@b.c"));
    // No sources at all is valid input and gives an empty index, not an error.
    EXPECT_THAT(ConversationIndex::build({}, "US").conversations, IsEmpty());
}

// An error that is already a LibraryError is collected as it is, even for a backup, so a caller
// can still tell a missing password from unreadable data. A Cancelled is no problem of a source:
// it must end the whole build, also after an earlier source's error was collected.
TEST(ConversationIndexTest, KeepsALibraryErrorAndPassesAStopThrough) {
    FakeSource locked("backup-1");
    locked.backup = true;
    locked.onChatList = [] { throw LibraryError::passwordRequired(); };
    EXPECT_THAT(ConversationIndex::build({&locked}, "US").problems,
                ElementsAre(LibraryError::passwordRequired()));
    FakeSource stopped("mac");
    stopped.onChatList = [] { throw platform::Cancelled(); };
    EXPECT_THROW((void)ConversationIndex::build({&locked, &stopped}, "US"), platform::Cancelled);
}

TEST(ConversationIndexTest, GivesRepeatedBaseKeysANumber) {
    FakeSource mac("mac");
    // The first chat has X as its identifier and the second has X as its group ID. These are
    // different kinds of key, so the chats are not joined, though both want the name "group:X".
    // The second becomes "group:X#2", which is what the third wants, so that one gets a further
    // number: "group:X#2#2".
    mac.chats = {
        group("A;+;one", 1, "X"), group("A;+;two", 1, std::nullopt, "X"), group("A;+;three", 1, "X#2")};
    const auto index = ConversationIndex::build({&mac}, "US");
    // The third group's own base key is already taken by the second.
    EXPECT_THAT(index.members,
                ElementsAre(Pair("group:X", ::testing::SizeIs(1)),
                            Pair("group:X#2", ::testing::SizeIs(1)),
                            Pair("group:X#2#2", ::testing::SizeIs(1))));
}

// The first two chats share nothing until the third arrives, which has the identifier of one and
// the group ID of the other. Two conversations already begun must then become one, named by the
// first chat's key.
TEST(ConversationIndexTest, JoinsGroupsThroughAChainOfSharedKeys) {
    FakeSource mac("mac");
    mac.chats = {group("a;+;A", 1, "idA"),
                 group("b;+;B", 1, "idB", "gid"),
                 group("c;+;C", 1, "idA", "gid"),
                 group("x;+;y;z", 1, {}),
                 group("w;+;y;z", 1, {})};
    const auto index = ConversationIndex::build({&mac}, "US");
    ASSERT_EQ(index.conversations.size(), 3u);
    EXPECT_EQ(index.members.at("group:idA").size(), 3u);
    // GUIDs of four pieces are used whole, so these two stay apart.
    EXPECT_TRUE(index.members.contains("chat:mac:x;+;y;z"));
    EXPECT_TRUE(index.members.contains("chat:mac:w;+;y;z"));
}

// Issue 36: as with message GUIDs, an empty chat GUID is no identity to join by.
TEST(ConversationIndexTest, NeverJoinsGroupsThroughAnEmptyGUIDTail) {
    FakeSource mac("mac");
    // All three have nothing after their last separator, or no GUID at all. If that empty tail
    // were a key, they would become one conversation.
    mac.chats = {group("", 1, {}), group("a;+;", 1, {}), group("b;-;", 1, {})};
    EXPECT_EQ(ConversationIndex::build({&mac}, "US").conversations.size(), 3u);
}

// Issue 48: one-to-one chats whose other person had a blank handle all met under "with:".
// Issue 49: a short code keeps no calling code, so it is not keyed as a number it is not.
TEST(ConversationIndexTest, NeverJoinsChatsThroughABlankHandle) {
    FakeSource mac("mac");
    // The second handle is a space and a no-break space: not empty, but still blank, so it must be
    // treated like the empty one.
    mac.chats = {chat("SMS;-;", 1, {{.handle = ""}, me}),
                 chat("SMS;-; ", 2, {{.handle = " \u00A0"}, me}),
                 chat("SMS;-;242733", 3, {{.handle = "242733"}, me})};
    FakeSource backup("backup-1", "iPhone");
    backup.chats = {chat("iMessage;-;", 4, {{.handle = ""}, me})};
    const auto index = ConversationIndex::build({&mac, &backup}, "US");
    ASSERT_EQ(index.conversations.size(), 4u);
    for (const auto& conversation : index.conversations) {
        SCOPED_TRACE(conversation.id);
        // The short code's key is the one "with:" ID allowed here; a bare "with:" or one followed
        // by blanks would mean that a blank handle was used as a key.
        EXPECT_FALSE(conversation.id.starts_with("with:") && conversation.id != "with:242733");
        // One source each shows that the blank chats of the computer and of the backup were not
        // joined across sources.
        EXPECT_EQ(conversation.sourceIDs.size(), 1u);
    }
    EXPECT_THAT(ids(index), ::testing::Contains("with:242733"));
}

TEST(ConversationIndexTest, KeepsChatsWithoutOneOtherPersonAloneAndSpansTheDates) {
    FakeSource mac("mac");
    Conversation nobody = chat("c1", 1, {me});
    // Two other people without the group flag: there is no single person to key by, so this chat
    // and its double stay apart although their participants are equal.
    Conversation two = chat("c2", 1, {{.handle = "a@x"}, {.handle = "b@x"}, me});
    Conversation twoAgain = chat("c3", 1, {{.handle = "a@x"}, {.handle = "b@x"}, me});
    Conversation early = chat("c4", 2, {{.handle = "c@x"}, me});
    early.firstDate = 5;
    early.lastDate = 8;
    // Differs from the chat before in the case of the handle, which must not matter. It has no
    // first date, so the span has to take 5 from the other chat and the later end, 20, from this
    // one.
    Conversation late = chat("c5", 3, {{.handle = "C@x"}, me});
    late.lastDate = 20;
    mac.chats = {nobody, two, twoAgain, early, late};
    const auto index = ConversationIndex::build({&mac}, "US");
    EXPECT_TRUE(index.members.contains("chat:mac:c1"));
    EXPECT_TRUE(index.members.contains("chat:mac:c2"));
    EXPECT_TRUE(index.members.contains("chat:mac:c3"));
    // The joined conversation comes first because the other three have no last date.
    ASSERT_EQ(index.conversations[0].id, "with:c@x");
    EXPECT_EQ(index.conversations[0].conversation.firstDate, 5);
    EXPECT_EQ(index.conversations[0].conversation.lastDate, 20);
    EXPECT_EQ(index.conversations[0].conversation.messageCount, 5);  // two chats of one source add up
}

TEST(ConversationIndexTest, OrdersByLastDateThenTitleThenID) {
    FakeSource mac("mac");
    const auto dated = [](std::string id, std::string handle, std::optional<Date> last, std::string title) {
        Conversation conversation = chat(std::move(id), 1, {{.handle = std::move(handle)}, me});
        conversation.lastDate = last;
        conversation.title = std::move(title);
        return conversation;
    };
    // Date 20 leads and the undated chat comes last. Among the four of date 10, "B" precedes "b"
    // although its ID is the later one, so the title decides. The last two titles are one word in
    // composed and decomposed form; they count as equal, and the ID puts e@x before f@x.
    mac.chats = {dated("1", "a@x", {}, "Zed"),
                 dated("2", "b@x", 10, "b"),
                 dated("3", "c@x", 10, "B"),
                 dated("4", "d@x", 20, "Z"),
                 dated("5", "e@x", 10, "caf\u00e9"),
                 dated("6", "f@x", 10, "cafe\u0301")};
    const auto index = ConversationIndex::build({&mac}, "US");
    EXPECT_THAT(ids(index),
                ElementsAre("with:d@x", "with:c@x", "with:b@x", "with:e@x", "with:f@x", "with:a@x"));
}

TEST(ConversationIndexTest, KeepsAGivenGroupNameWhicheverChatIsPrimary) {
    Conversation named = group("a;+;g", 2, "g");
    named.title = "Book club";
    Conversation unnamed = group("b;+;g", 2, "g");
    // Naming a person makes this chat the primary one, so the group name has to come from the chat
    // that is not primary.
    unnamed.participants = {{.handle = "+12025550111", .displayName = "Ann"}, me};
    unnamed.title = "Ann";
    FakeSource mac("mac");
    mac.chats = {unnamed};
    FakeSource backup("backup-1");
    backup.chats = {named};
    const auto index = ConversationIndex::build({&mac, &backup}, "US");
    ASSERT_EQ(index.conversations.size(), 1u);
    EXPECT_EQ(index.conversations[0].conversation.title, "Book club");
}

// Issue 71: a group name of spaces or invisible characters kept its blank title; it is no name,
// so the group is titled by its members, or by another source's real name.
TEST(ConversationIndexTest, TitlesAGroupWhoseNameShowsNothingAsAnUnnamedGroup) {
    const auto blankNamed = [](std::string id, std::string title) {
        Conversation conversation = group(std::move(id), 2, "g");
        conversation.participants = {{.handle = "+12025550111"}, {.handle = "+12025550122"}, me};
        conversation.title = std::move(title);
        return conversation;
    };
    // Nothing, spaces, a zero-width space, and a mix with a word joiner: none of them shows
    // anything on screen.
    for (const std::string blank : {"", "  ", "\u200B", " \u2060\u200B "}) {
        SCOPED_TRACE(blank);
        FakeSource mac("mac");
        mac.chats = {blankNamed("a;+;g", blank)};
        EXPECT_EQ(ConversationIndex::build({&mac}, "US").conversations.at(0).conversation.title,
                  "+12025550111, +12025550122");
        FakeSource backup("backup-1");
        backup.chats = {blankNamed("b;+;g", "Book club")};
        EXPECT_EQ(ConversationIndex::build({&mac, &backup}, "US").conversations.at(0).conversation.title,
                  "Book club");
    }
}

// Issue 71: a member whose handle is blank matched nobody, also not itself, so the primary chat's
// second visit listed it again: a one-to-one chat was titled "Unknown, Unknown". The same text is
// one member, also in a copy of the chat from another source; two different blank texts stay two.
TEST(ConversationIndexTest, ListsAMemberWithABlankHandleOnce) {
    FakeSource mac("mac");
    // The blank handle gives no "with:" key, so this chat is found below under its own source and
    // chat ID.
    Conversation alone = chat("SMS;-;x", 1, {{.handle = " \u200B"}, me});
    alone.title = "Unknown";
    Conversation shared = group("a;+;g", 2, "g");
    // The member after the owner counts as a former one: it stays in the participants but is left
    // out of the title, which therefore names "Unknown" twice and not three times.
    shared.participants = {
        {.handle = " "}, {.handle = "\u200B"}, {.handle = "+12025550111"}, me, {.handle = "\u2060"}};
    mac.chats = {alone, shared};
    FakeSource backup("backup-1");
    Conversation copy = shared;
    copy.id = "b;+;g";
    // The single space is listed twice here and once in the other source, and must still end up as
    // one member.
    copy.participants = {
        {.handle = "+12025550111"}, {.handle = " "}, me, {.handle = "\u2060"}, {.handle = " "}};
    backup.chats = {copy};
    const auto index = ConversationIndex::build({&mac, &backup}, "US");
    ASSERT_EQ(index.conversations.size(), 2u);
    // Looks up by ID so that the checks do not depend on the sort order. The reference points into
    // `index`, and an ID that is not there throws, which fails the test.
    const auto find = [&](std::string_view id) -> const Conversation& {
        for (const auto& conversation : index.conversations) {
            if (conversation.id == id) return conversation.conversation;
        }
        throw std::out_of_range(std::string(id));
    };
    const auto& one = find("chat:mac:SMS;-;x");
    EXPECT_EQ(one.title, "Unknown");
    EXPECT_THAT(one.participants, ElementsAre(Participant{.handle = " \u200B"}, me));
    const auto& merged = find("group:g");
    EXPECT_EQ(merged.title, "Unknown, Unknown, +12025550111");
    EXPECT_THAT(merged.participants,
                ElementsAre(Participant{.handle = " "},
                            Participant{.handle = "\u200B"},
                            Participant{.handle = "+12025550111"},
                            me,
                            Participant{.handle = "\u2060"}));
}

TEST(ConversationIndexTest, NamesAOneToOneChatFromAnotherSourcesContact) {
    FakeSource mac("mac");
    Conversation byHandle = chat("c1", 1, {{.handle = "+12025550123"}, me});
    byHandle.title = "+12025550123";
    mac.chats = {byHandle};
    FakeSource backup("backup-1");
    // The handle is written differently but comes to the same number in region "US", so the chats
    // join and the contact's name replaces the bare number as title.
    Conversation byName = chat("c2", 1, {{.handle = "+1 (202) 555-0123", .displayName = "Ann"}, me});
    byName.title = "Ann";
    backup.chats = {byName};
    const auto index = ConversationIndex::build({&mac, &backup}, "US");
    ASSERT_EQ(index.conversations.size(), 1u);
    EXPECT_EQ(index.conversations[0].conversation.title, "Ann");
}

TEST(ConversationIndexTest, MergesParticipantsCurrentThenOwnerThenFormer) {
    Conversation first = group("a;+;g", 1, "g");
    // The owner's place divides the list: those before it are current members, those after it
    // former ones. Here +12025550111 is current and bo@x former, while the second chat has them
    // the other way round.
    first.participants = {
        {.handle = "+12025550111"}, {.handle = "+12025550100", .isMe = true}, {.handle = "bo@x"}};
    Conversation second = group("b;+;g", 1, "g");
    second.participants = {{.handle = "bo@x", .displayName = "Bo"},
                           {.handle = "", .isMe = true},
                           {.handle = "cy@x"},
                           {.handle = "1 202 555 0111"}};
    FakeSource mac("mac");
    mac.chats = {first, second};
    const auto index = ConversationIndex::build({&mac}, "US");
    ASSERT_EQ(index.conversations.size(), 1u);
    // The second chat names one person, so it is primary and visited first.
    EXPECT_THAT(index.conversations[0].conversation.participants,
                ElementsAre(Participant{.handle = "bo@x", .displayName = "Bo"},
                            Participant{.handle = "+12025550111"},
                            Participant{.handle = "+12025550100", .isMe = true},
                            Participant{.handle = "cy@x"}));
}
}  // namespace
}  // namespace pelliton
