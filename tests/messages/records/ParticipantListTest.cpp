/*
 * Checks how the people of a conversation are split into others and the owner's own handles. The
 * list is built in one go from the conversation, its messages and its sources; people are met in
 * that order of participants, senders, then events, and the first sighting fixes the handle and
 * name. Handles are matched in a normalized form, so case and phone formatting do not create
 * duplicates. The static record and lookup functions show the same first-wins rule on an index
 * that the caller owns.
 */
#include "messages/records/ParticipantList.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/messages/RecordPrinters.h"

namespace pelliton {
namespace {
using Strings = std::vector<std::string>;

Participant person(std::string handle, std::optional<std::string> name = std::nullopt, bool isMe = false) {
    return {.handle = std::move(handle), .displayName = std::move(name), .isMe = isMe};
}

// The owner can be marked on the message or on the sender itself; the own-handle test uses both
// ways.
Message sentBy(Participant sender, bool isFromMe = false) {
    return Message({.sender = std::move(sender), .isFromMe = isFromMe});
}

ConversationEvent event(std::optional<Participant> actor, std::optional<Participant> target = std::nullopt) {
    return {.actor = std::move(actor), .target = std::move(target)};
}

TEST(ParticipantListTest, EmptyInputsGiveEmptyLists) {
    const ParticipantList list(Conversation{}, {}, {});
    EXPECT_TRUE(list.others.empty());
    EXPECT_TRUE(list.ownHandles.empty());
}

TEST(ParticipantListTest, ListsOnePersonOnceWithTheParticipantsName) {
    Conversation conversation{.participants = {person("ann@example.org", "Ann Example")}};
    // The three spellings differ only in case. The participant entry is met first, so its handle
    // and name win over "Annie" and "A. Example".
    conversation.events = {event(person("ANN@example.org", "Annie"))};
    const ParticipantList list(conversation, {sentBy(person("Ann@Example.org", "A. Example"))}, {});
    EXPECT_EQ(list.others, std::vector{person("ann@example.org", "Ann Example")});
}

TEST(ParticipantListTest, ListsTwoWrittenFormsOfOneNumberUnderTheFirst) {
    // National and international spellings of one number count as one person, and the entry keeps
    // the spelling met first.
    const Conversation conversation{.participants = {person("+447700900123"), person("07700900123")}};
    EXPECT_EQ(ParticipantList(conversation, {}, {}).others, std::vector{person("+447700900123")});
}

TEST(ParticipantListTest, OrdersParticipantsThenSendersThenEventPeople) {
    Conversation conversation{.participants = {person("a@example.org")}};
    conversation.earlierEvents = {event(person("c@example.org"), person("d@example.org"))};
    // An event without an actor still contributes its target.
    conversation.events = {event(std::nullopt, person("e@example.org"))};
    const std::vector messages{sentBy(person("b@example.org")),
                               sentBy(person("b@example.org", "Bee")),  // the first message fixes the name
                               sentBy(person(""))};                     // a blank sender is dropped
    const ParticipantList list(conversation, messages, {});
    EXPECT_EQ(list.others,
              (std::vector{person("a@example.org"),
                           person("b@example.org"),
                           person("c@example.org"),
                           person("d@example.org"),
                           person("e@example.org")}));
}

TEST(ParticipantListTest, GathersOwnHandlesNumbersFirst) {
    const std::vector sources{SourceInfo{.ownerHandle = "A@example.com"}, SourceInfo{.ownerHandle = ""}};
    // Unlike the others, own handles keep both spellings of one number. The bare "Me" is dropped
    // as it identifies nobody, and "+" has no digits, so it goes after the address instead of
    // among the numbers.
    const std::vector messages{sentBy(person("07700900123"), true),
                               sentBy(person("+447700900123", std::nullopt, true)),
                               sentBy(person("Me"), true),
                               sentBy(person("+"), true)};
    Conversation conversation{.participants = {person("own@example.org", "Me", true)}};
    // This handle was already gathered from a message, so it must not appear twice.
    conversation.events = {event(person("07700900123", std::nullopt, true))};
    const ParticipantList list(conversation, messages, sources);
    // The source's address comes out in lower case, and the source with an empty owner handle adds
    // nothing.
    EXPECT_EQ(list.ownHandles, (Strings{"07700900123", "+447700900123", "a@example.com", "+"}));
    EXPECT_TRUE(list.others.empty());  // a participant marked as the owner is in neither list
}

TEST(ParticipantListTest, RankedIndexAnswersWithTheFirstRecordedForm) {
    RankedHandleIndex<std::string> names;
    ParticipantList::recordName("+447700900123", "Ann", names);
    ParticipantList::recordName("07700900123", "Annie", names);
    ParticipantList::recordName("+447700900123", "Other", names);  // keeps the first, uses no rank
    // "Annie" was recorded under exactly this spelling, yet "Ann" wins: the lookup considers every
    // matching form and takes the one recorded earliest.
    EXPECT_EQ(ParticipantList::displayName("07700900123", names), "Ann");
    // This spaced spelling was never recorded; it matches through its normalized form.
    EXPECT_EQ(ParticipantList::displayName("+44 7700 900123", names), "Ann");
    EXPECT_EQ(ParticipantList::displayName("", names), std::nullopt);
    EXPECT_EQ(ParticipantList::displayName("bob@example.org", names), std::nullopt);

    RankedHandleIndex<bool> flags;
    ParticipantList::recordFlag("ann@example.org", false, flags);
    // A recorded false is not the same as no record. Testing the returned optional for truth would
    // confuse the two, as one holding false is itself true.
    EXPECT_EQ(ParticipantList::lookUpFlag("Ann@Example.org", flags), false);
    EXPECT_EQ(ParticipantList::lookUpFlag("bob@example.org", flags), std::nullopt);
}

TEST(ParticipantListTest, EqualListsHashAlike) {
    const Conversation conversation{.participants = {person("a@example.org", "A")}};
    const ParticipantList first(conversation, {}, {});
    const ParticipantList second(conversation, {}, {});
    EXPECT_EQ(first, second);
    EXPECT_EQ(std::hash<ParticipantList>{}(first), std::hash<ParticipantList>{}(second));
}
}  // namespace
}  // namespace pelliton
