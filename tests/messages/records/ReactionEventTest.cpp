/*
 * Checks how a message's reaction history is reduced to the reactions still standing, and how
 * these are worded. Events are replayed in date order, each adding, replacing or removing a
 * reaction of the same actor on the same part; what survives is turned into texts. The functions
 * that produce texts differ in where names come from: the events themselves, a map given by the
 * caller, or a callback. Actors are matched by a normalized key, with a special one for the owner.
 */
#include "messages/records/ReactionEvent.h"

#include <gtest/gtest.h>

#include "tests/messages/RecordPrinters.h"

namespace pelliton {
namespace {
using Texts = std::vector<std::string>;

ReactionEvent reaction(std::optional<Date> date, std::string handle, std::int64_t kind,
                       std::int64_t part = 0) {
    return ReactionEvent({.date = date, .actorHandle = std::move(handle), .kind = kind, .part = part});
}

ReactionEvent removal(std::optional<Date> date, std::string handle, std::int64_t kind,
                      std::int64_t part = 0) {
    ReactionEvent event = reaction(date, std::move(handle), kind, part);
    event.isRemoval = true;
    return event;
}

// The handle stays empty on purpose: isFromMe alone identifies the owner.
ReactionEvent fromMe(std::optional<Date> date, std::int64_t kind, std::int64_t part = 0) {
    return ReactionEvent({.date = date, .isFromMe = true, .kind = kind, .part = part});
}

// The event is taken by value, so a caller's original stays unchanged and can be reused.
ReactionEvent withEmoji(ReactionEvent event, std::optional<std::string> emoji) {
    event.emoji = std::move(emoji);
    return event;
}

TEST(ReactionEventTest, LabelsEachCode) {
    // Only 2006 uses the emoji. A missing one gives the general wording, but an empty one is
    // inserted as it is and leaves "Reacted " with a trailing space. Codes on either side of the
    // listed range, such as 1999 and 2008, fall back to "Reacted".
    const std::tuple<std::int64_t, std::optional<std::string>, std::string> cases[] = {
        {2000, {}, "Loved"},
        {2001, {}, "Liked"},
        {2002, {}, "Disliked"},
        {2003, {}, "Laughed at"},
        {2004, {}, "Emphasized"},
        {2005, {}, "Questioned"},
        {2006, "😀", "Reacted 😀"},
        {2006, {}, "Reacted with emoji"},
        {2006, "", "Reacted "},
        {2007, {}, "Sticker"},
        {2008, {}, "Reacted"},
        {1999, {}, "Reacted"},
    };
    for (const auto& [kind, emoji, label] : cases) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(ReactionEvent::kindLabel(kind, emoji), label);
    }
}

TEST(ReactionEventTest, ANewerTapbackOfTheSamePersonReplacesTheOlder) {
    // The newer event is listed first, so "Liked" can win only if dates, not positions, decide.
    // The two spellings of the number share one actor key, without which both reactions would
    // remain.
    const std::vector events{reaction(2, "+12025550123", 2001), reaction(1, "+1 (202) 555-0123", 2000)};
    EXPECT_EQ(ReactionEvent::reactionTexts(events), Texts{"Liked by +12025550123"});
}

TEST(ReactionEventTest, KeepsTapbacksOnDifferentPartsAndNumbersTheItem) {
    // Parts count from zero and items from one: part 0 gets no number and part 1 reads "item 2".
    const std::vector events{fromMe(1, 2000, 0), fromMe(2, 2000, 1)};
    EXPECT_EQ(ReactionEvent::reactionTexts(events), (Texts{"Loved by Me", "Loved (item 2) by Me"}));
}

TEST(ReactionEventTest, RemovesOnlyTheMatchingReaction) {
    const auto love = reaction(1, "h", 2000);
    // The same person's removal must also carry the same code: 2001 leaves a standing 2000 alone.
    EXPECT_EQ(ReactionEvent::reactionTexts({love, removal(2, "h", 2001)}), Texts{"Loved by h"});
    EXPECT_EQ(ReactionEvent::reactionTexts({love, removal(2, "h", 2000)}), Texts{});
    EXPECT_EQ(ReactionEvent::reactionTexts({love, removal(2, "other", 2000)}), Texts{"Loved by h"});
    // The owner never meets another person, even one with the owner's handle.
    auto ownersLove = fromMe(1, 2000);
    ownersLove.actorHandle = "h";
    EXPECT_EQ(ReactionEvent::reactionTexts({ownersLove, removal(2, "h", 2000)}), Texts{"Loved by Me"});
    // A removal with nothing to remove is ignored and leaves no entry of its own.
    EXPECT_EQ(ReactionEvent::reactionTexts({removal(1, "h", 2000)}), Texts{});
    EXPECT_EQ(ReactionEvent::reactionTexts({}), Texts{});
}

TEST(ReactionEventTest, AnEmojiRemovalMustNameTheSameEmoji) {
    const auto smile = withEmoji(reaction(1, "h", 2006), "😀");
    EXPECT_EQ(ReactionEvent::reactionTexts({smile, withEmoji(removal(2, "h", 2006), "😂")}),
              Texts{"Reacted 😀 by h"});
    // A removal without an emoji takes away the reaction whatever its emoji; one that names an
    // emoji must name the same.
    EXPECT_EQ(ReactionEvent::reactionTexts({smile, removal(2, "h", 2006)}), Texts{});
    EXPECT_EQ(ReactionEvent::reactionTexts({smile, withEmoji(removal(2, "h", 2006), "😀")}), Texts{});
}

TEST(ReactionEventTest, StickersAccumulateAndARemovalTakesTheLatest) {
    auto first = reaction(1, "h", 2007);
    // Apart from their dates the two stickers are alike, so the GUIDs show which one survives.
    first.guid = "first";
    auto second = reaction(2, "h", 2007);
    second.guid = "second";
    const auto replayed = ReactionEvent::replay({first, second, removal(3, "h", 2007)});
    // This must stop the test on failure, because indexing an empty result below would be
    // undefined.
    ASSERT_EQ(replayed.size(), 1u);
    EXPECT_EQ(replayed[0].event.guid, "first");
    EXPECT_EQ(replayed[0].actor, "h");
    // Other codes neither replace tapbacks nor are replaced by them.
    EXPECT_EQ(ReactionEvent::reactionTexts({reaction(1, "h", 2008), reaction(2, "h", 2000)}),
              (Texts{"Reacted by h", "Loved by h"}));
}

TEST(ReactionEventTest, ReplaysInDateOrderWithUndatedFirst) {
    // A removal dated before its reaction, or undated, removes nothing.
    EXPECT_EQ(ReactionEvent::reactionTexts({reaction(5, "h", 2000), removal(4, "h", 2000)}),
              Texts{"Loved by h"});
    // The undated removal is replayed ahead of date 5, when there is nothing yet to remove.
    EXPECT_EQ(ReactionEvent::reactionTexts({reaction(5, "h", 2000), removal(std::nullopt, "h", 2000)}),
              Texts{"Loved by h"});
    // Equal dates keep the input order.
    EXPECT_EQ(ReactionEvent::reactionTexts({reaction(1, "a", 2007), reaction(1, "b", 2007)}),
              (Texts{"Sticker by a", "Sticker by b"}));
}

TEST(ReactionEventTest, ClampsThePartOnlyOnConstruction) {
    // A part outside 0 to 10'000 becomes 0, not the nearest bound: 10'001 does not turn into
    // 10'000.
    EXPECT_EQ(reaction(1, "h", 2000, 10'001).part, 0);
    EXPECT_EQ(reaction(1, "h", 2000, -1).part, 0);
    EXPECT_EQ(reaction(1, "h", 2000, 10'000).part, 10'000);
    EXPECT_EQ(ReactionEvent::reactionTexts({fromMe(1, 2000, 10'000)}), Texts{"Loved (item 10001) by Me"});
    auto assigned = reaction(1, "h", 2000);
    // Assigning to the field skips the constructor's check, so the value stays. The text still
    // treats it like part 0, with no item number, where plain counting would give "item 10002".
    assigned.part = 10'001;
    EXPECT_EQ(assigned.part, 10'001);
    EXPECT_EQ(ReactionEvent::reactionTexts({assigned}), Texts{"Loved by h"});
}

TEST(ReactionEventTest, NamesPeopleFromTheEvents) {
    // Issue 60: a name or handle that shows nothing gives way, down to "Unknown".
    auto named = reaction(1, "h", 2000);
    // An empty name falls through to the handle, and a blank handle in turn to "Unknown".
    named.actorName = "";
    EXPECT_EQ(ReactionEvent::reactionTexts({named}), Texts{"Loved by h"});
    for (const std::string handle : {"", " ", "\u200B"}) {
        SCOPED_TRACE(handle);
        EXPECT_EQ(ReactionEvent::reactionTexts({reaction(1, handle, 2000)}), Texts{"Loved by Unknown"});
    }
    auto owner = fromMe(1, 2000);
    // A name stored on the owner's own event is ignored in favour of "Me".
    owner.actorName = "Ann";
    EXPECT_EQ(ReactionEvent::reactionTexts({owner}), Texts{"Loved by Me"});
}

TEST(ReactionEventTest, ActiveSummaryPrefersTheNamesGiven) {
    auto event = reaction(1, "+1 202-555-0123", 2000);
    event.actorName = "Old";
    // The map is keyed by normalized handle, so the event's "+1 202-555-0123" is found under
    // "+12025550123". Keys in another spelling are not covered here.
    const std::unordered_map<std::string, std::string> names{{"+12025550123", "Bob"}};
    EXPECT_EQ(ReactionEvent::activeSummary({event}, names), Texts{"Loved by Bob"});
    // Without an entry in the map, the name stored on the event is used.
    EXPECT_EQ(ReactionEvent::activeSummary({event}, {}), Texts{"Loved by Old"});
    auto owner = fromMe(1, 2000);
    owner.actorHandle = "+12025550123";
    // The owner stays "Me" although the map has a name for the owner's handle.
    EXPECT_EQ(ReactionEvent::activeSummary({owner}, names), Texts{"Loved by Me"});
}

TEST(ReactionEventTest, SummaryTakesNamesFromTheCaller) {
    auto event = reaction(1, "h", 2000);
    event.actorName = "Ignored";
    const auto name = [](const ReactionEvent&) -> std::optional<std::string> { return "Carol"; };
    EXPECT_EQ(ReactionEvent::summary({event}, name), Texts{"Loved by Carol"});
    const auto none = [](const ReactionEvent&) -> std::optional<std::string> { return std::nullopt; };
    // When the callback has no name, the handle is used directly; the event's own "Ignored" is not
    // consulted.
    EXPECT_EQ(ReactionEvent::summary({event}, none), Texts{"Loved by h"});
}

TEST(ReactionEventTest, TheOwnersActorKeyHoldsANulCharacter) {
    // The explicit length is required: built from the literal alone, the string would end at the
    // leading NUL and be empty. That NUL also keeps the owner's key apart from a person whose
    // handle is "me".
    EXPECT_EQ(ReactionEvent::actorKey(fromMe(1, 2000)), std::string("\0me", 3));
    // Normalizing drops the leading space, the "TEL:" prefix in capitals and the spaces between
    // digits.
    EXPECT_EQ(ReactionEvent::actorKey(reaction(1, " TEL:+1 202 555 0123", 2000)), "+12025550123");
}
}  // namespace
}  // namespace pelliton
