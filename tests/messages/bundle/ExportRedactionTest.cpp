#include "messages/bundle/ExportRedaction.h"

#include <gtest/gtest.h>

#include "messages/bundle/RedactionLocator.h"
#include "messages/bundle/RedactionMatcher.h"
#include "messages/bundle/RedactionResolution.h"
#include "tests/messages/RecordPrinters.h"

namespace pelliton {
namespace {
using Ranges = std::vector<HalfOpenRange>;

Message message(std::string id, std::string text) {
    Message result;
    result.id = id;
    result.evidenceID = "guid:" + id;
    result.text = std::move(text);
    return result;
}

Redaction rangeRedaction(std::string id, Ranges ranges, std::optional<std::string> hash) {
    Redaction result(std::move(id), std::move(ranges), true, false);
    result.textSHA256 = std::move(hash);
    return result;
}

TEST(RedactionResolutionTest, MeasuresAgainstTheDisplayText) {
    Message m = message("m", "");
    EXPECT_EQ(displayText(m), "");
    m.recoveredText = "";
    EXPECT_EQ(displayText(m), "");
    m.recoveredText = "recovered";
    EXPECT_EQ(displayText(m), "recovered");
    m.text = "text";
    EXPECT_EQ(displayText(m), "text");
}

TEST(RedactionResolutionTest, WordsOnlyRedactionWhoseWordsAreGoneRedactsNothing) {
    const Message m = message("m", "nothing here");
    const Redaction words =
        RedactionResolution::forWords({"secret", " ", "\u200B"}, message("m", "a secret"), false);
    EXPECT_EQ(words.terms, std::vector<std::string>{"secret"});
    EXPECT_TRUE(words.wordsOnly);
    const auto [resolved, fellBack] = RedactionResolution::resolve(words, m);
    EXPECT_FALSE(resolved.redactText);
    EXPECT_TRUE(resolved.ranges().empty());
    EXPECT_FALSE(resolved.wordsOnly);
    EXPECT_EQ(resolved.textSHA256, sha256Hex("nothing here"));
    EXPECT_FALSE(fellBack);
}

TEST(RedactionResolutionTest, StaleRangeRedactionFallsBackToTheWholeText) {
    const Message m = message("m", "changed text");
    const auto [stale, staleFlag] = RedactionResolution::resolve(rangeRedaction("m", {{0, 3}}, "old"), m);
    EXPECT_EQ(stale.ranges(), Ranges{});
    EXPECT_EQ(stale.textSHA256, sha256Hex("changed text"));
    EXPECT_TRUE(staleFlag);
    EXPECT_EQ(RedactionResolution::textRanges(stale, "changed text"), (std::vector<TextSpan>{{0, 12}}));
    // Without a hash: kept while the ranges fit, widened when one reaches past the end.
    EXPECT_EQ(RedactionResolution::resolve(rangeRedaction("m", {{0, 12}}, {}), m),
              std::pair(rangeRedaction("m", {{0, 12}}, {}), false));
    EXPECT_TRUE(RedactionResolution::resolve(rangeRedaction("m", {{0, 13}}, {}), m).second);
    // With terms, the ranges are found again.
    Redaction termed = rangeRedaction("m", {{40, 50}}, "old");
    termed.terms = {"TEXT"};
    const auto [found, foundFlag] = RedactionResolution::resolve(termed, m);
    EXPECT_EQ(found.ranges(), (Ranges{{8, 12}}));
    EXPECT_FALSE(foundFlag);
}

TEST(RedactionResolutionTest, SelectionKeepsValidPiecesAsTerms) {
    const Message m = message("m", "call Ann at 5");
    const Redaction redaction =
        RedactionResolution::forSelection(m, {{5, 8}, {-2, 1}, {4, 5}, {5, 8}, {9, 40}}, true);
    EXPECT_EQ(redaction.messageID, "guid:m");
    EXPECT_EQ(redaction.terms, std::vector<std::string>{"Ann"});
    EXPECT_EQ(redaction.ranges(), (Ranges{{5, 8}, {0, 1}, {4, 5}, {5, 8}, {9, 40}}));
    EXPECT_EQ(redaction.textSHA256, sha256Hex("call Ann at 5"));
    EXPECT_TRUE(redaction.redactAttachments);
}

TEST(RedactionResolutionTest, ListsHiddenPiecesThenTerms) {
    Redaction redaction = rangeRedaction("m", {{0, 3}, {8, 11}}, {});
    redaction.terms = {"Ann", " ", "zip", "zip"};
    EXPECT_EQ(RedactionResolution::redactedSubstrings(&redaction, "Ann and Bob"),
              (std::vector<std::string>{"Ann", "Bob", "zip"}));
    EXPECT_TRUE(RedactionResolution::redactedSubstrings(nullptr, "x").empty());
    redaction.redactText = false;
    EXPECT_TRUE(RedactionResolution::textRanges(redaction, "Ann and Bob").empty());
}

TEST(ExportRedactionTest, MergesRedactionsOfOneMessage) {
    const auto merged = ExportRedaction::byMessage(
        {rangeRedaction("m", {{0, 2}}, "h1"), rangeRedaction("m", {{4, 6}}, "h2")});
    ASSERT_EQ(merged.size(), 1U);
    EXPECT_EQ(merged.at("m").ranges(), (Ranges{{0, 2}, {4, 6}}));
    EXPECT_EQ(merged.at("m").textSHA256, "mixed");
    // "mixed" never equals a real fingerprint: re-anchoring redacts the whole text.
    const auto [anchored, fellBack] = ExportRedaction::reanchor(merged.at("m"), message("m", "abcdefgh"));
    EXPECT_TRUE(fellBack);
    EXPECT_EQ(RedactionResolution::textRanges(anchored, "abcdefgh"), (std::vector<TextSpan>{{0, 8}}));

    const auto whole =
        ExportRedaction::byMessage({rangeRedaction("m", {}, "h1"), rangeRedaction("m", {{4, 6}}, "h2")});
    EXPECT_EQ(whole.at("m").ranges(), Ranges{});
    EXPECT_EQ(whole.at("m").textSHA256, std::nullopt);

    const auto both = ExportRedaction::byMessage(
        {Redaction("m", {}, false, true), rangeRedaction("m", {{1, 2}}, "h"), rangeRedaction("n", {}, {})});
    ASSERT_EQ(both.size(), 2U);
    EXPECT_TRUE(both.at("m").redactText);
    EXPECT_TRUE(both.at("m").redactAttachments);
    EXPECT_EQ(both.at("m").ranges(), (Ranges{{1, 2}}));
}

TEST(ExportRedactionTest, MergesWordsIntoRangesAndRangesIntoWords) {
    Redaction words("m", {}, true, true);
    words.wordsOnly = true;
    words.terms = {"a", "b"};
    Redaction range = rangeRedaction("m", {{1, 2}}, "h");
    range.terms = {"b", "c"};
    const Redaction wordsFirst = ExportRedaction::byMessage({words, range}).at("m");
    EXPECT_FALSE(wordsFirst.wordsOnly);
    EXPECT_EQ(wordsFirst.terms, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(wordsFirst.ranges(), (Ranges{{1, 2}}));
    EXPECT_TRUE(wordsFirst.redactAttachments);
    const Redaction rangeFirst = ExportRedaction::byMessage({range, words}).at("m");
    EXPECT_EQ(rangeFirst.terms, (std::vector<std::string>{"b", "c", "a"}));
    EXPECT_EQ(rangeFirst.textSHA256, "h");
}

TEST(ExportRedactionTest, TreatsCanonicallyEquivalentTermsAsOne) {
    Redaction first = rangeRedaction("m", {{0, 1}}, "h");
    first.terms = {"caf\u00E9"};
    Redaction second = rangeRedaction("m", {{2, 3}}, "h");
    second.terms = {"cafe\u0301", "tea"};
    EXPECT_EQ(ExportRedaction::byMessage({first, second}).at("m").terms,
              (std::vector<std::string>{"caf\u00E9", "tea"}));
}

TEST(ExportRedactionTest, ReanchorsOnlyWhenSomethingCanMove) {
    const std::map<std::string, Redaction> plain{{"m", rangeRedaction("m", {{0, 99}}, {})}};
    EXPECT_EQ(ExportRedaction::reanchored(plain, {message("m", "short")}), plain);
    Redaction words("m", {}, true, false);
    words.wordsOnly = true;
    words.terms = {"pin"};
    const auto anchored =
        ExportRedaction::reanchored({{"m", words}, {"x", words}}, {message("m", "my PIN is")});
    EXPECT_EQ(RedactionResolution::textRanges(anchored.at("m"), "my PIN is"),
              (std::vector<TextSpan>{{3, 3}}));
    EXPECT_EQ(anchored.at("m").textSHA256, sha256Hex("my PIN is"));
    EXPECT_EQ(anchored.at("x"), words);
}

TEST(RedactionLocatorTest, FindsTermsInEveryPlaceAndCountsTextAndVersions) {
    Message m = message("m", "pin 1");
    m.recoveredText = "old pin";
    m.previousVersions = {MessageVersion{.date = {}, .text = "pin pin"}};
    m.reactions = {"Liked “pin”"};
    const auto matches = RedactionLocator::locate("PIN", m);
    ASSERT_EQ(matches.size(), 4U);
    EXPECT_EQ(matches[1].place, (RedactionLocator::Place{RedactionLocator::Place::Kind::recoveredText, 0}));
    EXPECT_EQ(matches[2].ranges, (Ranges{{0, 3}, {4, 7}}));
    EXPECT_EQ(RedactionLocator::matchCounts({"pin"}, m), (std::pair<std::int64_t, std::int64_t>(2, 2)));
    EXPECT_TRUE(RedactionLocator::locate(std::vector<std::string>{" "}, m).empty());
}
}  // namespace
}  // namespace pelliton
