/*
 * Checks how several redactions of one message are merged and then tied to the message's current
 * text. `ExportRedaction::byMessage` groups them by message id, `reanchor` and `reanchored`
 * compare or locate them against the text, and `RedactionResolution::textRanges` shows what would
 * finally be hidden. The fingerprint in `textSHA256` records which text the ranges were made for.
 */
#include "messages/bundle/ExportRedaction.h"

#include <gtest/gtest.h>

#include "messages/bundle/RedactionMatcher.h"
#include "messages/bundle/RedactionResolution.h"
#include "tests/messages/RecordPrinters.h"

namespace pelliton {
namespace {
using Ranges = std::vector<HalfOpenRange>;

Message message(std::string id, std::string text) {
    Message result;
    // `id` is copied, not moved, because the next line still needs it.
    result.id = id;
    result.evidenceID = "guid:" + id;
    result.text = std::move(text);
    return result;
}

// An empty `ranges` means the whole text here, because the redaction has `redactText` set and is
// not `wordsOnly`.
Redaction rangeRedaction(std::string id, Ranges ranges, std::optional<std::string> hash) {
    Redaction result(std::move(id), std::move(ranges), true, false);
    result.textSHA256 = std::move(hash);
    return result;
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

    // A whole-text redaction absorbs the range {4, 6}. No fingerprint is needed any more, because
    // nothing depends on positions.
    const auto whole =
        ExportRedaction::byMessage({rangeRedaction("m", {}, "h1"), rangeRedaction("m", {{4, 6}}, "h2")});
    EXPECT_EQ(whole.at("m").ranges(), Ranges{});
    EXPECT_EQ(whole.at("m").textSHA256, std::nullopt);

    // The first redaction covers attachments only, so its empty ranges do not mean the whole text
    // and {1, 2} survives the merge.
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
    // Merging with a range clears `wordsOnly`, otherwise {1, 2} would be lost. Terms keep the
    // order in which they first appear, and the shared "b" is listed once.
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
    // The first spelling is kept, and the decomposed one is dropped as a duplicate.
    first.terms = {"caf\u00E9"};
    Redaction second = rangeRedaction("m", {{2, 3}}, "h");
    second.terms = {"cafe\u0301", "tea"};
    EXPECT_EQ(ExportRedaction::byMessage({first, second}).at("m").terms,
              (std::vector<std::string>{"caf\u00E9", "tea"}));
}

TEST(ExportRedactionTest, ReanchorsOnlyWhenSomethingCanMove) {
    // Without a fingerprint or terms there is nothing to compare, so even a range beyond the 5
    // characters of "short" comes back unchanged.
    const std::map<std::string, Redaction> plain{{"m", rangeRedaction("m", {{0, 99}}, {})}};
    EXPECT_EQ(ExportRedaction::reanchored(plain, {message("m", "short")}), plain);
    Redaction words("m", {}, true, false);
    words.wordsOnly = true;
    words.terms = {"pin"};
    const auto anchored =
        ExportRedaction::reanchored({{"m", words}, {"x", words}}, {message("m", "my PIN is")});
    // A `TextSpan` is start and length: "PIN" begins at 3 and is 3 long, and it matches "pin"
    // despite its case. The entry "x" has no message in the list and stays as it was.
    EXPECT_EQ(RedactionResolution::textRanges(anchored.at("m"), "my PIN is"),
              (std::vector<TextSpan>{{3, 3}}));
    EXPECT_EQ(anchored.at("m").textSHA256, sha256Hex("my PIN is"));
    EXPECT_EQ(anchored.at("x"), words);
}

}  // namespace
}  // namespace pelliton
