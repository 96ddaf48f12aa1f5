/*
 * Checks the sentences that describe conversation events, the choice of events before and after a
 * date, and the comparison and hashing of conversations. Small helpers build participants and
 * events, leaving out what a case does not name. The two date queries differ on purpose: the one
 * looking back joins both event lists and sorts them, while the one looking forward reads the main
 * list alone and keeps its order.
 */
#include "messages/records/Conversation.h"

#include <gtest/gtest.h>

#include "tests/messages/RecordPrinters.h"

namespace pelliton {
namespace {
using Kind = ConversationEvent::Kind;

// Without a name the display name is absent, which is not the same as an empty one; the tests use
// both.
Participant person(std::string handle, std::optional<std::string> name = {}) {
    return Participant{.handle = std::move(handle), .displayName = std::move(name), .isMe = false};
}

ConversationEvent event(Kind kind, std::optional<Participant> actor, std::optional<Participant> target = {},
                        std::optional<std::string> title = {}) {
    return ConversationEvent{.id = "e",
                             .kind = kind,
                             .actor = std::move(actor),
                             .target = std::move(target),
                             .newTitle = std::move(title)};
}

TEST(ConversationTest, DescribesEachEvent) {
    const Participant alice = person("alice@example.org", "Alice");
    const Participant bob = person("+12025550142", "Bob");
    const Participant me{.handle = "", .displayName = {}, .isMe = true};
    // An event without an actor gets a passive sentence, and a blank handle counts as no actor. An
    // empty display name falls back to the handle, and a missing person becomes "someone". An
    // empty or absent title means the name was removed, while spaces inside a title are kept.
    const std::tuple<ConversationEvent, std::string> cases[] = {
        {event(Kind::renamed, alice, {}, " X "), "Alice named the conversation \u201C X \u201D"},
        {event(Kind::renamed, {}, {}, "Trip"), "The conversation was named \u201CTrip\u201D"},
        {event(Kind::renamed, {}, {}, ""), "The conversation name was removed"},
        {event(Kind::renamed, alice, {}, {}), "Alice removed the conversation name"},
        {event(Kind::memberAdded, alice, bob), "Alice added Bob"},
        {event(Kind::memberAdded, {}, {}), "someone was added to the conversation"},
        {event(Kind::memberAdded, person("h", ""), bob), "h added Bob"},  // issue 60: no empty name
        {event(Kind::memberAdded, person(" "), bob), "Bob was added to the conversation"},
        {event(Kind::memberAdded, person(""), bob), "Bob was added to the conversation"},
        {event(Kind::memberRemoved, alice, {}), "Alice removed someone"},
        {event(Kind::memberRemoved, {}, person("+12025550142")),
         "+12025550142 was removed from the conversation"},
        {event(Kind::memberLeft, {}, {}), "someone left the conversation"},
        {event(Kind::memberLeft, {}, bob), "Bob left the conversation"},
        {event(Kind::memberLeft, alice, bob), "Alice left the conversation"},
        {event(Kind::photoChanged, me), "Me changed the group photo"},
        {event(Kind::photoChanged, {}), "The group photo was changed"},
    };
    for (const auto& [groupEvent, sentence] : cases) {
        SCOPED_TRACE(sentence);
        EXPECT_EQ(groupEvent.description(), sentence);
    }
}

ConversationEvent dated(std::string id, Date date) {
    return ConversationEvent{.id = std::move(id), .date = date, .kind = Kind::photoChanged};
}

std::vector<std::pair<std::string, Date>> idsAndDates(const std::vector<ConversationEvent>& events) {
    std::vector<std::pair<std::string, Date>> result;
    for (const auto& each : events) result.emplace_back(each.id, each.date);
    return result;
}

TEST(ConversationTest, ChoosesEventsBeforeACutoff) {
    Conversation conversation;
    // Both queries exclude the given date itself, so "late" and "atCutoff" at 10 drop out.
    // "shared" is in both lists and the earlier list's copy, dated 3, is the one kept. At the tie
    // on 5, "a" from the earlier list comes before "b".
    conversation.earlierEvents = {dated("a", 5), dated("shared", 3), dated("late", 10)};
    conversation.events = {dated("b", 5), dated("shared", 4), dated("c", 1), dated("atCutoff", 10)};
    EXPECT_EQ(idsAndDates(conversation.eventsBefore(10)),
              (std::vector<std::pair<std::string, Date>>{{"c", 1}, {"shared", 3}, {"a", 5}, {"b", 5}}));
    EXPECT_TRUE(conversation.eventsBefore(0).empty());
    EXPECT_TRUE(Conversation{}.eventsBefore(100).empty());
}

TEST(ConversationTest, ChoosesEventsAfterADateFromTheMainListOnly) {
    Conversation conversation;
    conversation.earlierEvents = {dated("old", 50)};
    conversation.events = {dated("b", 7), dated("at", 5), dated("a", 6), dated("before", 1)};
    // The result stays in list order, 7 before 6, and is not sorted by date.
    EXPECT_EQ(idsAndDates(conversation.eventsAfter(5)),
              (std::vector<std::pair<std::string, Date>>{{"b", 7}, {"a", 6}}));
}

TEST(ConversationTest, ComparesAndHashesEveryField) {
    Conversation first{.id = "c", .title = "T", .participants = {person("h")}};
    Conversation second = first;
    EXPECT_EQ(std::hash<Conversation>{}(first), std::hash<Conversation>{}(second));
    // Turns an absent name into an empty one, a difference that equality and the hash must both
    // notice.
    second.participants[0].displayName = "";
    EXPECT_NE(first, second);
    EXPECT_NE(std::hash<Conversation>{}(first), std::hash<Conversation>{}(second));
}
}  // namespace
}  // namespace pelliton
