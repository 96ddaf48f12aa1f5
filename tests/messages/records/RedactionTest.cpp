/*
 * Covers how a Redaction keeps its character ranges, finds its message and compares with another.
 * Negative bounds are raised to zero on construction, in setRanges and after an edit through
 * modifyRanges, so ranges() reads back without them. Equality and hash are checked side by side
 * because hashed containers need the two to agree.
 */
#include "messages/records/Redaction.h"

#include <gtest/gtest.h>

#include "messages/records/Message.h"
#include "tests/messages/RecordPrinters.h"

namespace pelliton {
namespace {
using Ranges = std::vector<HalfOpenRange>;

TEST(RedactionTest, NormalizesRangesBelowZero) {
    // The two bounds are clamped separately: {-5, 3} becomes {0, 3}, while {-5, -2} collapses to
    // the empty {0, 0}, which stays in the list and keeps its position.
    EXPECT_EQ(Redaction::normalizedRanges({{-5, 3}, {-5, -2}}), (Ranges{{0, 3}, {0, 0}}));
    EXPECT_EQ(Redaction::normalizedRanges({{4, 9}, {2, 2}, {0, 1}}), (Ranges{{4, 9}, {2, 2}, {0, 1}}));
    EXPECT_EQ(Redaction::normalizedRanges({}), Ranges{});
}

TEST(RedactionTest, KeepsRangesNormalizedOnEveryChange) {
    Redaction redaction("m", {{-2, 1}}, true, false);
    EXPECT_EQ(redaction.ranges(), (Ranges{{0, 1}}));
    redaction.setRanges({{-1, 4}});
    EXPECT_EQ(redaction.ranges(), (Ranges{{0, 4}}));
    redaction.modifyRanges([](Ranges& ranges) {
        ranges[0] = HalfOpenRange(-9, -3);
        ranges.push_back(HalfOpenRange(5, 6));
    });
    EXPECT_EQ(redaction.ranges(), (Ranges{{0, 0}, {5, 6}}));
}

TEST(RedactionTest, StartsWithoutTermsHashOrWordsOnly) {
    const Redaction redaction("m", {}, false, true);
    EXPECT_EQ(redaction.messageID, "m");
    EXPECT_FALSE(redaction.redactText);
    EXPECT_TRUE(redaction.redactAttachments);
    EXPECT_TRUE(redaction.terms.empty());
    EXPECT_EQ(redaction.textSHA256, std::nullopt);
    EXPECT_FALSE(redaction.wordsOnly);
}

TEST(RedactionTest, AppliesToEachIdentifierOfAMessage) {
    Message message({.id = "mac:1", .guid = "G"});
    // Building from a message takes its GUID with a "guid:" prefix as the key, ahead of the plain
    // id, yet a redaction made with "mac:1" or a merged ID must match the same message.
    const Redaction fromMessage(message, {}, true, false);
    EXPECT_EQ(fromMessage.messageID, "guid:G");
    EXPECT_TRUE(fromMessage.appliesTo(message));
    EXPECT_TRUE(Redaction("mac:1", {}, true, false).appliesTo(message));
    message.mergedIDs = {"mac:1", "backup-1:9"};
    EXPECT_TRUE(Redaction("backup-1:9", {}, true, false).appliesTo(message));
    EXPECT_FALSE(Redaction("backup-1:8", {}, true, false).appliesTo(message));
}

TEST(RedactionTest, ComparesAndHashesEveryField) {
    Redaction first("m", {{1, 2}}, true, false);
    Redaction second = first;
    EXPECT_EQ(std::hash<Redaction>{}(first), std::hash<Redaction>{}(second));
    second.textSHA256 = "";
    EXPECT_NE(first, second);
    EXPECT_NE(std::hash<Redaction>{}(first), std::hash<Redaction>{}(second));
}

TEST(RedactionDeathTest, ARangeTheWrongWayRoundIsAProgrammingError) {
    EXPECT_DEATH(HalfOpenRange(5, 2), "lower bound above upper bound");
}
}  // namespace
}  // namespace pelliton
