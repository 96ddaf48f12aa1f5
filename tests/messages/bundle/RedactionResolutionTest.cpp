/*
 * Checks how a stored redaction is fitted to the text a message has now, and how one is made from
 * words or from a selection. The text's fingerprint tells whether stored ranges still apply; if
 * they don't, terms are searched for again, or the whole text is hidden. An empty range list with
 * redactText set means the whole text, so a redaction that should hide nothing has to clear
 * redactText.
 */
#include "messages/bundle/RedactionResolution.h"

#include <gtest/gtest.h>

#include "messages/bundle/RedactionMatcher.h"
#include "tests/messages/RecordPrinters.h"
#include "tests/messages/bundle/SpanPrinters.h"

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

// Passing no hash gives a redaction that cannot tell whether its text has changed.
Redaction rangeRedaction(std::string id, Ranges ranges, std::optional<std::string> hash) {
    Redaction result(std::move(id), std::move(ranges), true, false);
    result.textSHA256 = std::move(hash);
    return result;
}

TEST(RedactionResolutionTest, MeasuresAgainstTheDisplayText) {
    // Recovered text stands in while the text is empty; once there is text, it wins.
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
    // The blank and the invisible word are dropped when the redaction is made, leaving one term.
    const Redaction words =
        RedactionResolution::forWords({"secret", " ", "\u200B"}, message("m", "a secret"), false);
    EXPECT_EQ(words.terms, std::vector<std::string>{"secret"});
    EXPECT_TRUE(words.wordsOnly);
    const auto [resolved, fellBack] = RedactionResolution::resolve(words, m);
    // Empty ranges alone would hide the whole message, so redactText has to be off here.
    EXPECT_FALSE(resolved.redactText);
    EXPECT_TRUE(resolved.ranges().empty());
    EXPECT_FALSE(resolved.wordsOnly);
    EXPECT_EQ(resolved.textSHA256, sha256Hex("nothing here"));
    EXPECT_FALSE(fellBack);
}

TEST(RedactionResolutionTest, StaleRangeRedactionFallsBackToTheWholeText) {
    const Message m = message("m", "changed text");
    // The hash "old" does not fit the text, and without terms the range cannot be found again. The
    // ranges are emptied, which textRanges turns into all 12 units.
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
    // "TEXT" is found at 8 to 12, so the outdated range is replaced and no fallback is flagged.
    termed.terms = {"TEXT"};
    const auto [found, foundFlag] = RedactionResolution::resolve(termed, m);
    EXPECT_EQ(found.ranges(), (Ranges{{8, 12}}));
    EXPECT_FALSE(foundFlag);
}

TEST(RedactionResolutionTest, SelectionKeepsValidPiecesAsTerms) {
    const Message m = message("m", "call Ann at 5");
    // The start -2 is raised to 0, while the end 40 stays past the 13 units. Neither of those
    // pieces becomes a term, nor does the lone space, and the repeated "Ann" is listed once.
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
    // "Ann" is both a hidden piece and a term, so it appears once, in the place of the piece.
    EXPECT_EQ(RedactionResolution::redactedSubstrings(&redaction, "Ann and Bob"),
              (std::vector<std::string>{"Ann", "Bob", "zip"}));
    EXPECT_TRUE(RedactionResolution::redactedSubstrings(nullptr, "x").empty());
    // With redactText off, the stored ranges hide nothing.
    redaction.redactText = false;
    EXPECT_TRUE(RedactionResolution::textRanges(redaction, "Ann and Bob").empty());
}
}  // namespace
}  // namespace pelliton
