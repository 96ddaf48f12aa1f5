/*
 * Drives LibraryReading against FakeSource objects, which hold chats, contacts and call histories
 * in memory and record what was asked of them. readConversation reads member chats, merges their
 * messages and gathers notes for the user; mergeEvents joins membership events; readCalls collects
 * the calls of a one-to-one conversation. The tests check results as well as side effects: which
 * chats were read, which copies were requested, and whether a source was touched at all. A
 * source's failure is reported beside the other sources' results, while a cancellation ends the
 * whole read.
 */
#include "messages/merge/LibraryReading.h"

#include <limits>
#include <stop_token>
#include <tuple>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "messages/merge/MergeSupport.h"
#include "platform/Cancellation.h"
#include "tests/messages/RecordPrinters.h"
#include "tests/messages/merge/FakeSource.h"
#include "tests/messages/merge/MergeBuilders.h"

namespace pelliton {
namespace {
using ::testing::ElementsAre;
using testing::FakeSource;
using ::testing::IsEmpty;
using testing::MessageBuilder;
using ::testing::Pair;

// The two counts stand for rows the source had to leave out or read in part; readConversation
// turns them into notes. Damaged ids are not set here, so tests that need them assign them
// afterwards.
MessagesDBSource::ChatContents contents(std::vector<Message> messages, std::int64_t undated = 0,
                                        std::int64_t oversized = 0) {
    MessagesDBSource::ChatContents result;
    result.messages = std::move(messages);
    result.undated = undated;
    result.oversized = oversized;
    return result;
}

// Kind, actor and target are fixed, so two events from here differ only in id, date and GUID.
// Tests about the people involved overwrite actor or target.
ConversationEvent event(std::string id, Date date, std::optional<std::string> guid = {}) {
    ConversationEvent result;
    result.id = std::move(id);
    result.date = date;
    result.guid = std::move(guid);
    result.kind = ConversationEvent::Kind::memberAdded;
    result.actor = Participant{.handle = "+12025550111"};
    result.target = Participant{.handle = "+12025550122"};
    return result;
}

// The computer supplies two member chats, with the backup listed between them. Its counts are
// added up per source, 2 + 3 undated and 0 + 1 oversized, and its general issue is written once
// rather than once per chat. The backup's zero count gives no note.
TEST(LibraryReadingTest, WritesTheNotesOfEachSourceOnceAndInOrder) {
    FakeSource mac("mac", "Mac");
    mac.issues = {"Some recent messages could not be read."};
    mac.contents["c1"] = contents({}, 2);
    mac.contents["c2"] = contents({}, 3, 1);
    FakeSource backup("backup-1", "iPhone");
    backup.contents["b1"] = contents({}, 0);
    const auto read = LibraryReading::readConversation({{&mac, "c1"}, {&backup, "b1"}, {&mac, "c2"}}, {}, {});
    EXPECT_THAT(
        read.notes,
        ElementsAre(
            "Mac: Some recent messages could not be read.",
            "Mac: 5 message(s) of this conversation have no readable date (missing or damaged) and are "
            "not included.",
            "Mac: 1 message(s) of this conversation have stored data over 64 MB (formatted text or "
            "earlier versions) that was not read."));
}

TEST(LibraryReadingTest, MergesTheMessagesOfAllMemberChats) {
    FakeSource mac("mac");
    mac.contents["c1"] = contents({MessageBuilder("mac:1", 10).guid("G")});
    FakeSource backup("backup-1");
    backup.contents["b1"] =
        contents({MessageBuilder("backup-1:4", 10).guid("G").source(SourceKind::iPhoneBackup)});
    const auto read = LibraryReading::readConversation({{&mac, "c1"}, {&backup, "b1"}}, {}, {});
    ASSERT_EQ(read.merged.messages.size(), 1u);
    EXPECT_EQ(read.merged.duplicatesRemoved, 1);
    // A conversation without member chats is an empty result, not an error.
    EXPECT_THAT(LibraryReading::readConversation({}, {}, {}).merged.messages, IsEmpty());
}

// Issue 98: a row that looks damaged (no GUID, its sender lost) is the sound copy another member
// chat holds with its text within two seconds, whichever list comes first; not where its own
// list holds a sound copy of that message, and not a copy of its own list.
TEST(LibraryReadingTest, ADamagedRowIsTheSoundCopyAnotherChatHolds) {
    // Builds a row with no GUID and an empty sender. Such a row cannot match the sound copy by
    // GUID or by sender, which leaves text and date as the only link.
    const auto lost = [](std::string id, Date date, std::string text) {
        return MessageBuilder(std::move(id), date).text(std::move(text)).sender("");
    };
    FakeSource mac("mac");
    // Three situations in one chat. "mac:1" has its sound copy only in the backup, one second
    // later. "mac:3" has a sound copy in its own list, "mac:4". "mac:5" also sits beside a sound
    // copy of its own list, "mac:6", and the backup holds nothing for it.
    mac.contents["c1"] = contents({lost("mac:1", 10, "x"),
                                   MessageBuilder("mac:2", 20).guid("Y").text("y"),
                                   lost("mac:3", 30, "z"),
                                   MessageBuilder("mac:4", 31).guid("Z").text("z"),
                                   lost("mac:5", 40, "w"),
                                   MessageBuilder("mac:6", 40).guid("W").text("w")});
    mac.contents["c1"].damaged = {"mac:1", "mac:3", "mac:5"};
    FakeSource backup("backup-1");
    const auto phone = [](std::string id, Date date, std::string guid, std::string text) {
        return MessageBuilder(std::move(id), date)
            .guid(std::move(guid))
            .text(std::move(text))
            .source(SourceKind::iPhoneBackup);
    };
    // "backup-1:2" is the reverse case: the damaged row is in the second list and its sound copy,
    // "mac:2", in the first. "backup-1:3" is an ordinary GUID copy of "mac:4".
    backup.contents["b1"] = contents({phone("backup-1:1", 11, "X", "x"),
                                      lost("backup-1:2", 21, "y").source(SourceKind::iPhoneBackup),
                                      phone("backup-1:3", 30, "Z", "z")});
    backup.contents["b1"].damaged = {"backup-1:2"};
    const auto read = LibraryReading::readConversation({{&mac, "c1"}, {&backup, "b1"}}, {}, {});
    std::vector<std::string> ids;
    for (const Message& message : read.merged.messages) ids.push_back(message.id);
    // "mac:3" stays: the computer holds "z" soundly itself ("mac:4"), which is the backup's copy.
    EXPECT_THAT(ids, ElementsAre("backup-1:1", "mac:2", "mac:3", "mac:4", "mac:5", "mac:6"));
    // The three folds are "mac:1", "backup-1:2" and "backup-1:3".
    EXPECT_EQ(read.merged.duplicatesRemoved, 3);
    EXPECT_THAT(
        read.merged.aliases,
        ElementsAre(Pair("backup-1:2", "mac:2"), Pair("backup-1:3", "mac:4"), Pair("mac:1", "backup-1:1")));
    EXPECT_THAT(read.merged.sources.at("mac:2"),
                ElementsAre(SourceKind::macMessages, SourceKind::iPhoneBackup));
    // The sound copy leads its group even though the damaged one comes from the first list. The
    // kinds therefore start with the backup here, while for "mac:2" they start with the computer.
    EXPECT_THAT(read.merged.sources.at("backup-1:1"),
                ElementsAre(SourceKind::iPhoneBackup, SourceKind::macMessages));
    // Only damaged rows that still stand as messages are reported. "mac:1" and "backup-1:2" were
    // folded into sound copies and drop out of the set.
    EXPECT_THAT(read.merged.damaged, ElementsAre("mac:3", "mac:5"));
}

// Issue 71: a range is read from each member chat, then the other chats' copies of what was read
// are asked for by GUID whatever their dates, and the merged messages are cut by their own dates:
// a message whose copies lie on both sides of a bound is in the range exactly when the whole
// conversation dates it there.
TEST(LibraryReadingTest, ReadsARangeAsTheWholeConversationCutByTheMergedDates) {
    FakeSource mac("mac");
    // The dates are set around the range 100 to 200 used below. "START" and "END" each have one
    // copy inside and one outside, "EARLY" lies outside in both chats, and "mac:5" has no GUID by
    // which a copy could be requested.
    mac.contents["c1"] = contents({MessageBuilder("mac:1", 99).guid("EARLY"),
                                   MessageBuilder("mac:2", 101).guid("START"),
                                   MessageBuilder("mac:3", 150).guid("MIDDLE"),
                                   MessageBuilder("mac:4", 201).guid("END"),
                                   MessageBuilder("mac:5", 160).text("no GUID")});
    FakeSource backup("backup-1");
    const auto copy = [](std::string id, Date date, std::string guid, std::string text) {
        return MessageBuilder(std::move(id), date)
            .guid(std::move(guid))
            .text(std::move(text))
            .source(SourceKind::iPhoneBackup);
    };
    backup.contents["b1"] = contents({copy("backup-1:1", 99, "EARLY", "early"),
                                      copy("backup-1:2", 98, "START", "edited at the start"),
                                      copy("backup-1:3", 150, "MIDDLE", "middle"),
                                      copy("backup-1:4", 199, "END", "edited at the end"),
                                      copy("backup-1:5", 170, "BACKUP ONLY", "only here")});
    const std::vector<LibraryReading::MemberChat> members{{&mac, "c1"}, {&backup, "b1"}};
    const auto whole = LibraryReading::readConversation(members, {}, {});
    // This has to be checked before the ranged read, which adds its own requests to the same
    // record.
    EXPECT_THAT(backup.copiesRead, IsEmpty());  // nothing to complete without a range
    const auto range = LibraryReading::readConversation(members, 100.0, 200.0);
    // The expected result is cut by hand from the whole conversation. It leaves "START" at 101,
    // "MIDDLE" at 150, "mac:5" at 160 and "BACKUP ONLY" at 170. "END" goes because its primary
    // copy is dated 201, although the backup's copy at 199 is inside the range.
    std::vector<Message> cut;
    for (const auto& message : whole.merged.messages) {
        if (message.date >= 100 && message.date <= 200) cut.push_back(message);
    }
    ASSERT_EQ(cut.size(), 4u);
    // This text comes from the backup's copy dated 98. A read limited to the range would not see
    // that copy, and the message would differ from the one in the whole conversation.
    EXPECT_EQ(cut[0].text, "edited at the start");
    // Compares complete messages, not just ids, so a copy that was not fetched shows up in any
    // field it would have changed.
    EXPECT_EQ(range.merged.messages, cut);
    for (const auto& message : cut)
        EXPECT_EQ(range.merged.sources.at(message.id), whole.merged.sources.at(message.id));
    EXPECT_THAT(range.merged.aliases, ElementsAre(Pair("backup-1:2", "mac:2"), Pair("backup-1:3", "mac:3")));
    // Each chat is asked only for what it did not give itself.
    EXPECT_THAT(mac.copiesRead, ElementsAre(Pair("c1", ElementsAre("BACKUP ONLY", "END"))));
    // "START" is the one GUID the computer found in the range and the backup did not. In the other
    // direction the computer is asked for "END", and its answer of 201 is what removes that
    // message. "MIDDLE" was given by both, and "EARLY" by neither, so nobody asks for them.
    EXPECT_THAT(backup.copiesRead, ElementsAre(Pair("b1", ElementsAre("START"))));
}

TEST(LibraryReadingTest, AStopDuringTheFirstChatKeepsTheSecondUnread) {
    std::stop_source stop;
    platform::TaskScope scope(stop.get_token());
    FakeSource mac("mac");
    // The stop arrives while the first chat is being read, so the token is still clear when
    // readConversation starts. Cancellation has to be noticed again before the next chat.
    mac.onReadChat = [&] { stop.request_stop(); };
    EXPECT_THROW((void)LibraryReading::readConversation({{&mac, "c1"}, {&mac, "c2"}}, {}, {}),
                 platform::Cancelled);
    EXPECT_THAT(mac.readChats, ElementsAre("c1"));
}

TEST(LibraryReadingTest, NotesHandlesThatSeveralContactsShare) {
    FakeSource mac("mac", "Mac");
    mac.withContacts = true;
    // Two names for one handle make it ambiguous. The note lists both and no name is chosen.
    mac.names["+1 202 555 0199"] = {"Ann", "Bo"};
    // The first two senders are one number written with and without spaces, yet the note appears
    // once, in the spelling with spaces. The third sender already carries a name and causes no
    // note.
    mac.contents["c1"] = contents({MessageBuilder("mac:1", 1).sender("+1 202 555 0199").text("a"),
                                   MessageBuilder("mac:2", 2).sender("+12025550199").text("b"),
                                   MessageBuilder("mac:3", 3).sender("+12025550188", "Named").text("c")});
    FakeSource backup("backup-1", "iPhone");  // no address book
    const auto read = LibraryReading::readConversation({{&mac, "c1"}, {&backup, "b1"}}, {}, {});
    EXPECT_THAT(read.notes,
                ElementsAre("Mac: +1 202 555 0199 belongs to more than one contact in this address book "
                            "(Ann / Bo), so no name is shown for it."));
}

TEST(LibraryReadingTest, MergesEventsByGUIDOrByTheirRoundedSecond) {
    // The "G" events fold although their dates differ by a second. Without a GUID the date rounded
    // to a whole second decides: 10.0 and 10.4 both give 10, while 10.6 gives 11 and stays. The
    // event from the first list is the one kept.
    const auto merged = LibraryReading::mergeEvents({
        {event("mac:1", 5, "G"), event("mac:2", 10.0)},
        {event("backup:1", 6, "G"), event("backup:2", 10.4), event("backup:3", 10.6)},
    });
    std::vector<std::string> ids;
    for (const auto& e : merged) ids.push_back(e.id);
    EXPECT_THAT(ids, ElementsAre("mac:1", "mac:2", "backup:3"));
}

// Each source may know the owner under another handle, so as actor the owner is matched by the
// isMe mark and the two events become one. As target the handle still counts, which keeps the last
// pair apart.
TEST(LibraryReadingTest, KeysTheOwnerAsMeOnlyAsActor) {
    ConversationEvent byOwner = event("a", 1);
    byOwner.actor = Participant{.handle = "+12025550100", .isMe = true};
    ConversationEvent byOwnerElsewhere = event("b", 1);
    byOwnerElsewhere.actor = Participant{.handle = "owner@x", .isMe = true};
    ConversationEvent ownerAsTarget = event("c", 1);
    ownerAsTarget.target = Participant{.handle = "+12025550100", .isMe = true};
    EXPECT_EQ(LibraryReading::mergeEvents({{byOwner}, {byOwnerElsewhere}}).size(), 1u);
    EXPECT_EQ(LibraryReading::mergeEvents({{ownerAsTarget}, {event("d", 1)}}).size(), 2u);
}

TEST(LibraryReadingTest, EventsWithHostileDatesNeverCrash) {
    // A rounded second cannot be formed by a plain cast here: converting NaN, infinity or 1e300 to
    // an integer type is undefined behaviour. All four events have to come through as separate
    // entries.
    const auto merged = LibraryReading::mergeEvents({{event("a", std::numeric_limits<double>::quiet_NaN()),
                                                      event("b", std::numeric_limits<double>::infinity()),
                                                      event("c", 1e300),
                                                      event("d", -1e300)}});
    EXPECT_EQ(merged.size(), 4u);
}

// The other person plus the owner, who has an empty handle and is recognised by isMe. readCalls
// has one other participant to match calls against.
Conversation oneToOne(std::string handle, std::optional<std::string> name = {}) {
    Conversation conversation;
    conversation.participants = {{.handle = std::move(handle), .displayName = std::move(name)},
                                 {.handle = "", .isMe = true}};
    return conversation;
}

Call call(std::string id, Date date, double duration, std::string handle = "+12025550123",
          CallDirection direction = CallDirection::outgoing) {
    return Call{.id = std::move(id),
                .date = date,
                .duration = duration,
                .direction = direction,
                .participant = {.handle = std::move(handle)},
                .service = "Phone"};
}

// Keeps the order of the result, so the tests check sorting along with the selection.
std::vector<std::string> callIDs(const LibraryReading::CallsRead& read) {
    std::vector<std::string> ids;
    for (const auto& c : read.calls) ids.push_back(c.id);
    return ids;
}

// These texts go into keys, so equal values must always be written alike. Whole numbers keep one
// decimal, and large ones are written out without an exponent, as 1e21 shows.
TEST(LibraryReadingTest, WritesCallKeyNumbersInShortestPlainForm) {
    const std::tuple<double, std::string_view> cases[] = {
        {1700000000.0, "1700000000.0"},
        {65.0, "65.0"},
        {-1.0, "-1.0"},
        {0.5, "0.5"},
        {1e21, "1000000000000000000000.0"},
    };
    for (const auto& [value, expected] : cases) EXPECT_EQ(MergeSupport::shortestDecimalText(value), expected);
    // Halves round away from zero, so -2.5 becomes -3. A value such as -0.4 must lose its sign,
    // since "-0" and "0" would be two different keys. NaN gets a text of its own and does not
    // reach an integer conversion.
    EXPECT_EQ(MergeSupport::roundedIntegerText(-2.5), "-3");
    EXPECT_EQ(MergeSupport::roundedIntegerText(-0.4), "0");
    EXPECT_EQ(MergeSupport::roundedIntegerText(std::numeric_limits<double>::quiet_NaN()), "nan");
}

TEST(LibraryReadingTest, ReadsNoCallsForAGroup) {
    FakeSource mac("mac");
    mac.withCallHistory = true;
    // Set if the call history is opened. The count of readable sources alone would not show a
    // history that was read and then thrown away.
    bool read = false;
    mac.calls = [&] {
        read = true;
        return ConversationSource::CallsRead{};
    };
    Conversation groupChat = oneToOne("+12025550123");
    groupChat.isGroup = true;
    // Not marked as a group, but with two participants besides the owner it is treated as one.
    Conversation two = oneToOne("+12025550123");
    two.participants.insert(two.participants.begin(), Participant{.handle = "a@x"});
    EXPECT_EQ(LibraryReading::readCalls({&mac}, groupChat, {}, {}, "US").readableSources, 0);
    EXPECT_EQ(LibraryReading::readCalls({&mac}, two, {}, {}, "US").readableSources, 0);
    EXPECT_FALSE(read);
}

TEST(LibraryReadingTest, KeepsTheFirstSourcesCopyOfACall) {
    FakeSource mac("mac");
    mac.withCallHistory = true;
    // The numbers after the calls are the undated rows and the calls with a damaged duration, in
    // that order.
    mac.calls = [] {
        return ConversationSource::CallsRead{
            {call("m1", 100.0, 65.2), call("m2", 200.4, 5), call("m3", 300, 5)}, 2, 0};
    };
    FakeSource backup("backup-1");
    backup.withCallHistory = true;
    backup.calls = [] {
        // Compared with the first source in whole seconds, "b1" is the same call as "m1": 100.3
        // and 100.0 give 100, 64.8 and 65.2 give 65. "b2" rounds to 201 against 200 for "m2", and
        // "b3" lasts 6 seconds instead of 5, so both stay.
        return ConversationSource::CallsRead{{call("b1", 100.3, 64.8),
                                              call("b2", 200.6, 5),
                                              call("b3", 300, 6),
                                              call("b4", 300, 5, "+12025550999"),
                                              call("b5", 300, 5, "2025550123", CallDirection::missed)},
                                             1,
                                             1};
    };
    const auto read =
        LibraryReading::readCalls({&mac, &backup}, oneToOne("+12025550123", "Ann"), {}, {}, "US");
    // "b4" is missing because it belongs to another number. "b5" is this conversation's number in
    // national form, so it is included, and its direction keeps it apart from "m3".
    EXPECT_THAT(callIDs(read), ElementsAre("m1", "m2", "b2", "m3", "b3", "b5"));
    // The calls carry no name of their own; it is taken from the conversation's participant.
    EXPECT_EQ(read.calls[0].participant.displayName, "Ann");
    EXPECT_EQ(read.readableSources, 2);
    // Counts are summed over both sources, 2 + 1 undated and 0 + 1 damaged durations, and these
    // notes name no source.
    EXPECT_THAT(
        read.notes,
        ElementsAre(
            "3 call record(s) in the call history have a missing or damaged date and are not included.",
            "1 call(s) with a damaged duration are shown with a duration of 0."));
}

TEST(LibraryReadingTest, AFailingCallHistoryIsOneFailureAndOneNote) {
    FakeSource broken("backup-1", "iPhone");
    broken.withCallHistory = true;
    // The return type has to be written out, because a lambda that only throws would otherwise
    // return void.
    broken.calls = []() -> ConversationSource::CallsRead { throw testing::SourceFailure("history damaged"); };
    broken.backup = true;
    // Has no call history at all, which is neither a failure nor worth a note.
    FakeSource none("backup-2");
    FakeSource closed("backup-3", "Old iPhone");
    closed.withCallHistory = true;
    closed.calls = []() -> ConversationSource::CallsRead { throw LibraryError::sourceNotFound(); };
    FakeSource mac("mac");
    mac.withCallHistory = true;
    // Reading goes on after each failure, so the last source still counts as readable. The general
    // failure of the source marked as a backup is reported as backupUnreadable with its message,
    // while a LibraryError is passed on as it is. The user sees the same wording for both.
    const auto read =
        LibraryReading::readCalls({&broken, &none, &closed, &mac}, oneToOne("+12025550123"), {}, {}, "US");
    EXPECT_THAT(
        read.failures,
        ElementsAre(LibraryError::backupUnreadable("history damaged"), LibraryError::sourceNotFound()));
    EXPECT_THAT(
        read.notes,
        ElementsAre("iPhone: Calls not available from this source: its call history could not be read.",
                    "Old iPhone: Calls not available from this source: its call history could not be read."));
    EXPECT_EQ(read.readableSources, 1);
}

// Issue 36: a calls read the user stopped was reported as an unreadable call history.
TEST(LibraryReadingTest, AStoppedCallsReadIsCancelledNotAFailure) {
    FakeSource mac("mac");
    mac.withCallHistory = true;
    // Other exceptions from a source become a failure and a note, as in the test above. This one
    // must pass through, or a stopped read would look like a finished one with a damaged source.
    mac.calls = []() -> ConversationSource::CallsRead { throw platform::Cancelled(); };
    EXPECT_THROW((void)LibraryReading::readCalls({&mac}, oneToOne("+12025550123"), {}, {}, "US"),
                 platform::Cancelled);
}

TEST(LibraryReadingTest, MatchesANationalCallThroughTheOwnersCallingCode) {
    FakeSource backup("backup-1");
    backup.owner("+447700900000");
    backup.withCallHistory = true;
    // With the owner's code 44, "07700 900123" loses its leading 0 and becomes the conversation's
    // number. The second call would be a valid number for the "US" passed below, but it is not
    // this participant either way.
    backup.calls = [] {
        return ConversationSource::CallsRead{
            {call("uk", 1, 1, "07700 900123"), call("us", 2, 1, "2025550123")}, 0, 0};
    };
    // The owner's code (44) decides between national numbers, whatever the locale says.
    const auto read = LibraryReading::readCalls({&backup}, oneToOne("+447700900123"), {}, {}, "US");
    EXPECT_THAT(callIDs(read), ElementsAre("uk"));
}

TEST(LibraryReadingTest, CallsWithHostileValuesNeverCrash) {
    FakeSource mac("mac");
    mac.withCallHistory = true;
    mac.calls = [] {
        const double nan = std::numeric_limits<double>::quiet_NaN();
        return ConversationSource::CallsRead{{call("a", nan, nan),
                                              call("b", 1e300, std::numeric_limits<double>::infinity()),
                                              call("c", nan, nan)},
                                             0,
                                             0};
    };
    const auto read = LibraryReading::readCalls({&mac}, oneToOne("+12025550123"), {}, {}, "US");
    // "c" repeats "a" and is folded into it. NaN is not equal to itself as a number, so this works
    // only because the key compares texts, where both give "nan". Unlike messages, equal calls of
    // one source are folded too.
    EXPECT_THAT(callIDs(read), ElementsAre("a", "b"));
}
}  // namespace
}  // namespace pelliton
