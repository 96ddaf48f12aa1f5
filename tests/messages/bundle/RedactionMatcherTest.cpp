/*
 * Checks how redaction words are cleaned, folded and searched for, and which spans of the original
 * text they cover. A word becomes a key of folded characters, the text is folded while remembering
 * where each character came from, and matches are mapped back, widened to whole characters and
 * merged. Offsets are in UTF-16 units.
 */
#include "messages/bundle/RedactionMatcher.h"

#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "messages/bundle/GraphemeRanges.h"
#include "tests/messages/bundle/SpanPrinters.h"

namespace pelliton {
namespace {
using Spans = std::vector<TextSpan>;

TEST(RedactionMatcherTest, AcceptsValidTermsLongestFirstAndRejectsWithReasons) {
    // "Café" and "cafe" fold to the same key, so the first spelling stays and the second is
    // dropped without being reported as rejected. Words of equal length keep their input order.
    const RedactionMatcher matcher({"", "   ", "\n", "\u200B", "\u0301", "Café", "cafe", "ab", "abcd", "xy"});
    EXPECT_EQ(matcher.terms(), (std::vector<std::string>{"Café", "abcd", "ab", "xy"}));
    const std::vector<RedactionMatcher::Rejected> rejected{
        {"", "the word is empty"},
        {"   ", "the word is empty"},
        {"\n", "the word is empty"},
        {"\u200B", "the word has only invisible characters (such as zero-width spaces or direction marks)"},
        {"\u0301", "the word has only accents or combining marks, which matching ignores"},
    };
    EXPECT_EQ(matcher.rejected(), rejected);
    // Keys and terms run in parallel, one key per accepted term.
    EXPECT_EQ(matcher.keys().size(), matcher.terms().size());
}

TEST(RedactionMatcherTest, CleansTermsOfInvisiblesAndOuterSpace) {
    EXPECT_EQ(RedactionMatcher::visibleText(" \u200Bse\u00ADcret\u200E "), "secret");
    EXPECT_EQ(RedactionMatcher::rejectionReason("ok"), "");
    // A phrase keeps the space inside its key.
    EXPECT_EQ(RedactionMatcher({"red car"}).ranges(std::string_view("a red  car, a red car")),
              (Spans{{14, 7}}));
}

TEST(RedactionMatcherTest, FindsSpansInUTF16Units) {
    const std::tuple<std::string, std::string, Spans> cases[] = {
        {"aa", "aaaa", {{0, 4}}},
        {"aa", "aaa", {{0, 2}}},
        {"Pass", "pa\u200Bss", {{0, 5}}},
        {"ann", "channel", {{2, 3}}},
        {"x😀", "ax😀b", {{1, 3}}},
        {"cafe", "Un CAFÉ noir", {{3, 4}}},
        {"café", "cafe\u0301!", {{0, 5}}},
        {"abc", "ＡＢＣ", {{0, 3}}},  // full-width letters
        {"ｶ", "カ", {{0, 1}}},        // half-width katakana
        {"strasse", "STRASSE", {{0, 7}}},
        {"o", "ø", {}},  // strokes are letters of their own
        {"zz", "", {}},
    };
    for (const auto& [term, text, expected] : cases) {
        SCOPED_TRACE(term + " in " + text);
        EXPECT_EQ(RedactionMatcher({term}).ranges(text), expected);
    }
}

TEST(RedactionMatcherTest, FoldsKeepingOffsetsOfTheInputScalar) {
    // The zero-width space at 1 is dropped, and ß yields two letters that both point to 2 and 3,
    // so a match on either covers the whole ß. The emoji takes two units, 3 to 5.
    const FoldedText folded = foldForMatching(std::string_view("A\u200Bß😀"));
    EXPECT_EQ(folded.scalars, (std::vector<char32_t>{U'a', U's', U's', U'😀'}));
    EXPECT_EQ(folded.starts, (std::vector<std::int64_t>{0, 2, 2, 3}));
    EXPECT_EQ(folded.ends, (std::vector<std::int64_t>{1, 3, 3, 5}));
}

TEST(RedactionMatcherTest, SearchesWithoutOverlap) {
    // The key also occurs at 2, but the search resumes after the match at 0, so 4 is next.
    const std::vector<char32_t> key{U'a', U'b', U'a'};
    EXPECT_EQ(kmpSearch(key, {U'a', U'b', U'a', U'b', U'a', U'b', U'a'}), (std::vector<std::size_t>{0, 4}));
    EXPECT_EQ(kmpSearch({}, {U'a'}), std::vector<std::size_t>{});
    EXPECT_EQ(kmpSearch(key, {U'a', U'b'}), std::vector<std::size_t>{});
}

TEST(RedactionMatcherTest, NeverSplitsAClusterOfHostileText) {
    // A flag, a family ZWJ sequence and a surrogate written as UTF-8 (replacement characters).
    const std::string text = "x🇬🇧y👨‍👩‍👧z\xED\xA0\x80w";
    // Half a flag widens to the whole flag, {1, 4}. The woman widens to the whole family, 6 to 14,
    // and the adjoining "z" extends that to 15.
    const Spans spans = RedactionMatcher({"🇬", "👩", "z"}).ranges(text);
    EXPECT_EQ(spans, (Spans{{1, 4}, {6, 9}}));
    const std::vector<std::int64_t> cuts = GraphemeRanges::boundaries(text);
    for (const TextSpan& span : spans) {
        EXPECT_TRUE(std::binary_search(cuts.begin(), cuts.end(), span.location));
        EXPECT_TRUE(std::binary_search(cuts.begin(), cuts.end(), span.end()));
    }
}

TEST(RedactionMatcherTest, MatchesInALongText) {
    // The second search finds 25,000 matches side by side, which have to merge into one span.
    std::string text(100'000, 'a');
    text.replace(50'000, 6, "Secret");
    EXPECT_EQ(RedactionMatcher({"secret"}).ranges(text), (Spans{{50'000, 6}}));
    EXPECT_EQ(RedactionMatcher({"aaaa"}).ranges(std::string(100'000, 'a')), (Spans{{0, 100'000}}));
}

TEST(RedactionMatcherTest, ComputesTheTextFingerprint) {
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

}  // namespace
}  // namespace pelliton
