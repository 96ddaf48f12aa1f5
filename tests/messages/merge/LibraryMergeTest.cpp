/*
 * Checks how LibraryMerge joins lists of messages, one list per chat read, into a single
 * MergedMessages. Copies are matched by GUID or, failing that, by sender, text and a date within
 * two seconds. A group holds one message per list and keeps the identity of its primary copy,
 * while the folded ids live on as aliases, merged ids and source kinds. The tests build small
 * lists with MessageBuilder and assert on those fields together, because one fold has to show up
 * consistently in each. Later tests cover date ranges, id parsing, cancellation and extreme
 * values.
 */
#include "messages/merge/LibraryMerge.h"

#include <limits>
#include <stop_token>
#include <tuple>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/Cancellation.h"
#include "tests/messages/RecordPrinters.h"
#include "tests/messages/merge/MergeBuilders.h"

namespace pelliton {
namespace {
using ::testing::ElementsAre;
using testing::ids;
using ::testing::IsEmpty;
using testing::MessageBuilder;
using ::testing::Pair;
using ::testing::UnorderedElementsAre;

// The alias map runs from the folded id to the kept one, so a reference to "backup-a:7" can still
// be resolved after the merge. The kept message's own id comes first in mergedIDs, and the source
// kinds follow the same order.
TEST(LibraryMergeTest, FoldsCopiesWithOneGUIDIntoTheFirstListsCopy) {
    const MergedMessages merged = LibraryMerge::merge({
        {MessageBuilder("mac:1", 10).guid("G").text("hi")},
        {MessageBuilder("backup-a:7", 10).guid("G").text("hi").source(SourceKind::iPhoneBackup)},
    });
    EXPECT_THAT(ids(merged), ElementsAre("mac:1"));
    EXPECT_EQ(merged.duplicatesRemoved, 1);
    EXPECT_THAT(merged.aliases, ElementsAre(Pair("backup-a:7", "mac:1")));
    EXPECT_THAT(merged.sources,
                ElementsAre(Pair("mac:1", ElementsAre(SourceKind::macMessages, SourceKind::iPhoneBackup))));
    EXPECT_THAT(merged.messages[0].mergedIDs, ElementsAre("mac:1", "backup-a:7"));
    EXPECT_EQ(merged.keptID("backup-a:7"), "mac:1");
    // An id that was not folded away comes back unchanged, so callers need not test for an alias
    // first.
    EXPECT_EQ(merged.keptID("other"), "other");
}

// The third copy is 89 seconds later than the first and still folds: a shared GUID matches
// whatever the dates. Kinds are collected as a set, so three backups of one kind give one entry,
// not three.
TEST(LibraryMergeTest, ThreeCopiesOfOneGUIDFromTwoBackupsListTheKindOnce) {
    const MergedMessages merged = LibraryMerge::merge({
        {MessageBuilder("b1:1", 10).guid("G").source(SourceKind::iPhoneBackup)},
        {MessageBuilder("b2:1", 11).guid("G").source(SourceKind::iPhoneBackup)},
        {MessageBuilder("b3:1", 99).guid("G").source(SourceKind::iPhoneBackup)},
    });
    EXPECT_THAT(ids(merged), ElementsAre("b1:1"));
    EXPECT_EQ(merged.duplicatesRemoved, 2);
    EXPECT_THAT(merged.sources.at("b1:1"), ElementsAre(SourceKind::iPhoneBackup));
}

TEST(LibraryMergeTest, MatchesCopiesWithoutGUIDWithinTwoSeconds) {
    // Each row holds the two dates and the number of messages left: 1 when the copies fold, 2 when
    // they stay apart. The last two rows are 1.9 seconds apart but straddle a bucket edge, so a
    // lookup confined to a copy's own bucket would miss them.
    const std::tuple<Date, Date, std::size_t> cases[] = {
        {10.0, 12.0, 1},    // exactly 2.0 s apart
        {10.0, 12.001, 2},  // just over
        {12.0, 10.0, 1},    // the later copy in the first list
        {-0.5, 1.4, 1},     // bucket -1 (floor) and bucket 0
        {9.0, 10.9, 1},     // neighbouring buckets
    };
    for (const auto& [first, second, expected] : cases) {
        SCOPED_TRACE(::testing::Message() << first << " and " << second);
        const MergedMessages merged = LibraryMerge::merge({
            {MessageBuilder("a:1", first).text("same")},
            {MessageBuilder("b:1", second).text("same")},
        });
        EXPECT_EQ(merged.messages.size(), expected);
    }
}

TEST(LibraryMergeTest, NeverMatchesTwoDifferentGUIDsOrTheOwnerWithAnotherSender) {
    // Text, sender and date agree here, so a content match alone would fold the two. Having two
    // different GUIDs rules that out.
    const MergedMessages differentGUIDs = LibraryMerge::merge({
        {MessageBuilder("a:1", 10).guid("G1").text("same")},
        {MessageBuilder("b:1", 10).guid("G2").text("same")},
    });
    EXPECT_EQ(differentGUIDs.messages.size(), 2u);
    const MergedMessages ownerAndOther = LibraryMerge::merge({
        {MessageBuilder("a:1", 10).fromMe().text("same")},
        {MessageBuilder("b:1", 10).text("same")},
    });
    EXPECT_EQ(ownerAndOther.messages.size(), 2u);
    // The owner counts as one sender however a source writes them: both copies are marked fromMe
    // with different values and still fold.
    const MergedMessages ownerTwice = LibraryMerge::merge({
        {MessageBuilder("a:1", 10).fromMe("Me").text("same")},
        {MessageBuilder("b:1", 10).fromMe("+12025550123").text("same")},
    });
    EXPECT_EQ(ownerTwice.messages.size(), 1u);
}

// Two rules meet here. The second "a:1" is a repeated id and is dropped without being counted in
// duplicatesRemoved. "a:2" has the same GUID but another id, and since copies of one list are not
// folded together it stays as its own message.
TEST(LibraryMergeTest, KeepsOneListsCopiesApartAndDropsARepeatedID) {
    const MergedMessages merged = LibraryMerge::merge({
        {MessageBuilder("a:1", 10).guid("G"),
         MessageBuilder("a:1", 10).guid("G"),
         MessageBuilder("a:2", 10).guid("G")},
    });
    EXPECT_THAT(ids(merged), ElementsAre("a:1", "a:2"));
    EXPECT_EQ(merged.duplicatesRemoved, 0);
}

// "b:1" is one second from "a:1" with the same text, so it joins by content and brings the GUID
// "X" to the group. "c:1" is four seconds away from "a:1" with other words and can join only
// through that GUID, which the group must therefore have learned by then.
TEST(LibraryMergeTest, AGUIDCopyJoinsAContentGroupAndLeadsLaterCopiesToIt) {
    const MergedMessages merged = LibraryMerge::merge({
        {MessageBuilder("a:1", 10).text("hello")},
        {MessageBuilder("b:1", 11).guid("X").text("hello")},
        {MessageBuilder("c:1", 15).guid("X").text("other words")},
    });
    EXPECT_THAT(ids(merged), ElementsAre("a:1"));
    EXPECT_EQ(merged.duplicatesRemoved, 2);
    EXPECT_EQ(merged.messages[0].guid, "X");
}

TEST(LibraryMergeTest, ASecondCopyOfAGUIDFromTheSameListFoundsASecondGroup) {
    const MergedMessages merged = LibraryMerge::merge({
        {MessageBuilder("a:1", 10).guid("X")},
        {MessageBuilder("b:1", 10).guid("X"), MessageBuilder("b:2", 20).guid("X")},
        {MessageBuilder("c:1", 30).guid("X")},
    });
    // b:2 cannot join a:1's group (it holds list 1 already); c:1 takes the first group.
    EXPECT_THAT(ids(merged), ElementsAre("a:1", "b:2"));
    // The first group wins even though "b:2" at 20 is nearer in date to "c:1" at 30 than "a:1" at
    // 10 is.
    EXPECT_EQ(merged.aliases.at("c:1"), "a:1");
}

// Issue 36: an empty GUID names no message, so it never matches another copy by GUID.
TEST(LibraryMergeTest, EmptyGUIDsMatchOnlyByContent) {
    // "b:2" is half a second from "a:1" with the same text, so it folds. "b:1" shares neither text
    // nor time with it and stays.
    const MergedMessages merged = LibraryMerge::merge({
        {MessageBuilder("a:1", 10).guid("").text("one")},
        {MessageBuilder("b:1", 500).guid("").text("two"), MessageBuilder("b:2", 10.5).guid("").text("one")},
    });
    EXPECT_THAT(ids(merged), ElementsAre("a:1", "b:1"));
    EXPECT_EQ(merged.aliases.at("b:2"), "a:1");
}

// The date decides first, which puts "b:x" at 5 in front although its id has no row number. At
// date 10 the list comes before the row: "a:3" and "a:9" are sorted by number, and "b:1" follows
// them despite its lower row.
TEST(LibraryMergeTest, OrdersEqualDatesByListThenRow) {
    const MergedMessages merged = LibraryMerge::merge({
        {MessageBuilder("a:9", 10).guid("1"), MessageBuilder("a:3", 10).guid("2")},
        {MessageBuilder("b:1", 10).guid("3"), MessageBuilder("b:x", 5).guid("4")},
    });
    EXPECT_THAT(ids(merged), ElementsAre("b:x", "a:3", "a:9", "b:1"));
}

TEST(LibraryMergeTest, GivenListsMergeAsCopiedOnes) {
    const std::vector<std::vector<Message>> lists{
        {MessageBuilder("a:1", 10).guid("G").text("x"), MessageBuilder("a:2", 20).text("alone")},
        {MessageBuilder("b:1", 10).guid("G").text("x"), MessageBuilder("b:2", 5).text("early")},
    };
    const MergedMessages copied = LibraryMerge::merge(lists);
    // A mutable copy is needed, since std::move on the const lists would yield a const rvalue that
    // can only be copied from. Nothing reads this vector after it is handed over.
    auto given = lists;
    const MergedMessages moved = LibraryMerge::merge(std::move(given));
    EXPECT_EQ(moved.messages, copied.messages);
    EXPECT_EQ(moved.sources, copied.sources);
    EXPECT_EQ(moved.aliases, copied.aliases);
    EXPECT_EQ(moved.duplicatesRemoved, copied.duplicatesRemoved);
}

// Issue 71: a range is cut by the merged message's date, its primary copy's: a group whose
// primary copy lies outside goes whole, with its kinds, aliases and folded copies, whatever the
// dates of its other copies; one list is cut the same way.
TEST(LibraryMergeTest, KeepsTheGroupsWhosePrimaryCopyIsInTheRange) {
    // Builds fresh lists for each call, so every merge below receives a temporary it may take
    // apart.
    const auto lists = [] {
        return std::vector<std::vector<Message>>{
            {MessageBuilder("a:1", 99).guid("IN"),
             MessageBuilder("a:2", 201).guid("OUT"),
             MessageBuilder("a:3", 150).text("alone")},
            {MessageBuilder("b:1", 101).guid("IN").source(SourceKind::iPhoneBackup),
             MessageBuilder("b:2", 199).guid("OUT").source(SourceKind::iPhoneBackup)},
        };
    };
    // "IN" has its primary at 99, just before the range, and "OUT" at 201, just after it. Both
    // groups go, although their second copies at 101 and 199 lie inside; those must not reappear
    // as messages of their own.
    const MergedMessages merged = LibraryMerge::merge(lists(), 100.0, 200.0);
    EXPECT_THAT(ids(merged), ElementsAre("a:3"));
    EXPECT_THAT(merged.sources, ElementsAre(Pair("a:3", ElementsAre(SourceKind::macMessages))));
    EXPECT_THAT(merged.aliases, IsEmpty());
    EXPECT_EQ(merged.duplicatesRemoved, 0);
    const MergedMessages from = LibraryMerge::merge(lists(), 0.0, std::nullopt);
    EXPECT_THAT(ids(from), ElementsAre("a:1", "a:3", "a:2"));
    EXPECT_THAT(from.aliases, ElementsAre(Pair("b:1", "a:1"), Pair("b:2", "a:2")));
    EXPECT_EQ(from.duplicatesRemoved, 2);
    // With only an upper bound the "IN" group stays and "OUT" goes. The count falls to 1 because
    // folds in a dropped group are not counted.
    const MergedMessages until = LibraryMerge::merge(lists(), std::nullopt, 200.0);
    EXPECT_THAT(ids(until), ElementsAre("a:1", "a:3"));
    EXPECT_THAT(until.aliases, ElementsAre(Pair("b:1", "a:1")));
    EXPECT_EQ(until.duplicatesRemoved, 1);
    EXPECT_THAT(ids(LibraryMerge::merge({lists().front()}, 100.0, 200.0)), ElementsAre("a:3"));
}

TEST(LibraryMergeTest, EmptyInputGivesAnEmptyResult) {
    // Covers both no lists and two lists without messages.
    for (const auto& lists :
         {std::vector<std::vector<Message>>{}, std::vector<std::vector<Message>>{{}, {}}}) {
        const MergedMessages merged = LibraryMerge::merge(lists);
        EXPECT_THAT(merged.messages, IsEmpty());
        EXPECT_THAT(merged.sources, IsEmpty());
        EXPECT_THAT(merged.aliases, IsEmpty());
        EXPECT_EQ(merged.duplicatesRemoved, 0);
    }
}

// "é" as one code point and as "e" with a combining accent are the same text, so "b:1" folds into
// "a:1". GUIDs are compared the same way: "c:1" folds into "b:2" through two spellings of one
// GUID.
TEST(LibraryMergeTest, ComparesTextsUnderCanonicalEquivalence) {
    const MergedMessages merged = LibraryMerge::merge({
        {MessageBuilder("a:1", 10).text("caf\u00e9")},
        {MessageBuilder("b:1", 10).text("cafe\u0301"), MessageBuilder("b:2", 20).guid("G\u00e9")},
        {MessageBuilder("c:1", 20).guid("Ge\u0301")},
    });
    EXPECT_THAT(ids(merged), ElementsAre("a:1", "b:2"));
}

// What follows the last colon, or the whole id when there is none, must be a number with at most
// one sign. Anything else gives the largest 64-bit value, including a number of twenty digits,
// which would overflow.
TEST(LibraryMergeTest, ReadsTheRowNumberAfterTheLastColon) {
    const std::tuple<std::string_view, std::int64_t> cases[] = {
        {"a:b:345", 345},
        {"345", 345},
        {"+345", 345},
        {"x:-7", -7},
        {"x:12a", std::numeric_limits<std::int64_t>::max()},
        {"x:", std::numeric_limits<std::int64_t>::max()},
        {"x:+-1", std::numeric_limits<std::int64_t>::max()},
        {"x:+", std::numeric_limits<std::int64_t>::max()},
        {"x:99999999999999999999", std::numeric_limits<std::int64_t>::max()},
        {"abc", std::numeric_limits<std::int64_t>::max()},
    };
    for (const auto& [id, expected] : cases) {
        SCOPED_TRACE(id);
        EXPECT_EQ(LibraryMerge::rowIDFromMessageID(id), expected);
    }
}

TEST(LibraryMergeTest, AStopRequestedBeforeTheMergeCancelsItEvenForEmptyInput) {
    std::stop_source stop;
    stop.request_stop();
    // merge takes no token, so this scope is how the stop request reaches it. The scope has to be
    // alive during the call.
    platform::TaskScope scope(stop.get_token());
    EXPECT_THROW((void)LibraryMerge::merge({}), platform::Cancelled);
}

// Sender and text agree throughout, so only the dates keep the seven apart. NaN is within two
// seconds of nothing, and the distance between two equal infinities is NaN as well. Dates such as
// 1e300 do not fit an integer bucket, and converting them directly would be undefined behaviour.
TEST(LibraryMergeTest, SurvivesHostileDates) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const MergedMessages merged = LibraryMerge::merge({
        {MessageBuilder("a:1", nan).text("t"),
         MessageBuilder("a:2", inf).text("t"),
         MessageBuilder("a:3", -inf).text("t"),
         MessageBuilder("a:4", 1e300).text("t")},
        {MessageBuilder("b:1", nan).text("t"),
         MessageBuilder("b:2", inf).text("t"),
         MessageBuilder("b:3", -1e300).text("t")},
    });
    EXPECT_EQ(merged.messages.size(), 7u);
}

TEST(LibraryMergeTest, ManyIdenticalCopiesFromOneListStayApart) {
    // Every copy shares sender, text and bucket; none may join another of its own list.
    std::vector<Message> first;
    std::vector<Message> second;
    // Both lists have the same text, half a second apart, so each copy of the second list could
    // match any of the first. The rule of one copy per list in a group is what makes the pairing
    // one to one.
    for (int row = 0; row < 3000; ++row) {
        first.push_back(MessageBuilder("a:" + std::to_string(row), 10).text("ok"));
        second.push_back(MessageBuilder("b:" + std::to_string(row), 10.5).text("ok"));
    }
    const MergedMessages merged = LibraryMerge::merge({first, second});
    ASSERT_EQ(merged.messages.size(), 3000u);
    EXPECT_EQ(merged.duplicatesRemoved, 3000);
    // Each of list 1's copies joins the newest group still free of list 1.
    EXPECT_EQ(merged.aliases.at("b:0"), "a:2999");
    // The pairing runs backwards: "b:0" takes the newest group, "b:1" the one before it, and the
    // last copy gets the only group left.
    EXPECT_EQ(merged.aliases.at("b:2999"), "a:0");
}
}  // namespace
}  // namespace pelliton
