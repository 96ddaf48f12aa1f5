#include "messages/bundle/RedactionMatcher.h"

#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "messages/bundle/GraphemeRanges.h"
#include "messages/bundle/RedactionTerms.h"

namespace pelliton {
void PrintTo(const TextSpan& span, std::ostream* os) {
    *os << "(" << span.location << ", " << span.length << ")";
}

namespace {
using Spans = std::vector<TextSpan>;

TEST(RedactionMatcherTest, AcceptsValidTermsLongestFirstAndRejectsWithReasons) {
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
    const FoldedText folded = foldForMatching(std::string_view("A\u200Bß😀"));
    EXPECT_EQ(folded.scalars, (std::vector<char32_t>{U'a', U's', U's', U'😀'}));
    EXPECT_EQ(folded.starts, (std::vector<std::int64_t>{0, 2, 2, 3}));
    EXPECT_EQ(folded.ends, (std::vector<std::int64_t>{1, 3, 3, 5}));
}

TEST(RedactionMatcherTest, SearchesWithoutOverlap) {
    const std::vector<char32_t> key{U'a', U'b', U'a'};
    EXPECT_EQ(kmpSearch(key, {U'a', U'b', U'a', U'b', U'a', U'b', U'a'}), (std::vector<std::size_t>{0, 4}));
    EXPECT_EQ(kmpSearch({}, {U'a'}), std::vector<std::size_t>{});
    EXPECT_EQ(kmpSearch(key, {U'a', U'b'}), std::vector<std::size_t>{});
}

TEST(RedactionMatcherTest, NeverSplitsAClusterOfHostileText) {
    // A flag, a family ZWJ sequence and a surrogate written as UTF-8 (replacement characters).
    const std::string text = "x🇬🇧y👨‍👩‍👧z\xED\xA0\x80w";
    const Spans spans = RedactionMatcher({"🇬", "👩", "z"}).ranges(text);
    EXPECT_EQ(spans, (Spans{{1, 4}, {6, 9}}));
    const std::vector<std::int64_t> cuts = GraphemeRanges::boundaries(text);
    for (const TextSpan& span : spans) {
        EXPECT_TRUE(std::binary_search(cuts.begin(), cuts.end(), span.location));
        EXPECT_TRUE(std::binary_search(cuts.begin(), cuts.end(), span.end()));
    }
}

TEST(RedactionMatcherTest, MatchesInALongText) {
    std::string text(100'000, 'a');
    text.replace(50'000, 6, "Secret");
    EXPECT_EQ(RedactionMatcher({"secret"}).ranges(text), (Spans{{50'000, 6}}));
    EXPECT_EQ(RedactionMatcher({"aaaa"}).ranges(std::string(100'000, 'a')), (Spans{{0, 100'000}}));
}

TEST(RedactionMatcherTest, ComputesTheTextFingerprint) {
    EXPECT_EQ(sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(GraphemeRangesTest, WidensClampsAndMerges) {
    const std::tuple<Spans, std::string, Spans> cases[] = {
        {{{1, 1}}, "e\u0301x", {{0, 2}}},
        {{{1, 1}}, "🇬🇧", {{0, 4}}},
        {{{0, 2}, {2, 3}}, "0123456789", {{0, 5}}},
        {{{5, 20}}, "0123456789", {{5, 5}}},
        {{{-3, 2}}, "0123456789", {}},
        {{{-3, 5}}, "ab", {{0, 2}}},
        {{{4, 0}}, "0123456789", {}},
        {{{7, 1}, {1, 2}, {2, 2}}, "0123456789", {{1, 3}, {7, 1}}},
        {{{INT64_MAX, INT64_MAX}, {INT64_MIN, 2}}, "ab", {}},
        {{{0, 1}}, "", {}},
    };
    for (const auto& [spans, text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(GraphemeRanges::widen(spans, text), expected);
    }
    EXPECT_EQ(GraphemeRanges::boundaries(std::string_view("ae\u0301😀")),
              (std::vector<std::int64_t>{0, 1, 3, 5}));
}

TEST(GraphemeRangesTest, WidensEverySpanToTheNearestClusterBoundaries) {
    // Flags, a ZWJ sequence, a letter with two marks, CR LF, Hangul jamo and a lone surrogate
    // written as UTF-8: every span must land on the boundaries the cluster list gives.
    const std::string text =
        "a🇬🇧🇫🇷b👨‍👩‍👧e\u0301\u0308\r\n\u1100\u1161\u11A8z\xED\xA0\x80😀";
    const std::vector<std::int64_t> cuts = GraphemeRanges::boundaries(text);
    const std::int64_t length = cuts.back();
    for (std::int64_t location = -2; location <= length + 1; ++location) {
        for (std::int64_t spanLength = 0; spanLength <= 5; ++spanLength) {
            const std::int64_t lower = std::clamp<std::int64_t>(location, 0, length);
            const std::int64_t upper = std::min(location + spanLength, length);
            Spans expected;
            if (location + spanLength >= 0 && lower < upper) {
                const std::int64_t start = *(std::upper_bound(cuts.begin(), cuts.end(), lower) - 1);
                const std::int64_t stop = *std::lower_bound(cuts.begin(), cuts.end(), upper);
                expected.push_back({start, stop - start});
            }
            ASSERT_EQ(GraphemeRanges::widen({{location, spanLength}}, text), expected)
                << location << ", " << spanLength;
        }
    }
}

TEST(ExportScrubberTest, ReplacesEachMatchAndMergesTouchingOnes) {
    const ExportScrubber scrubber{RedactionTerms(std::vector<std::string>{"red", "blue"})};
    EXPECT_EQ(scrubber.scrub("Red and Blue"), "[Redacted] and [Redacted]");
    EXPECT_EQ(scrubber.scrub("RedBlue"), "[Redacted]");
    EXPECT_EQ(scrubber.scrub("green"), "green");
    EXPECT_EQ(ExportScrubber{RedactionTerms(std::vector<std::string>{})}.scrub("Red"), "Red");
    EXPECT_EQ(RedactionTerms(std::vector<std::string>{"é"}).scrub(std::string_view("café😀 e\u0301")),
              "caf[Redacted]😀 [Redacted]");
}

TEST(RedactionTermsTest, AnswersNothingWithoutTerms) {
    const RedactionTerms none(std::vector<std::string>{"", "\u200B"});
    EXPECT_TRUE(none.isEmpty());
    EXPECT_FALSE(none.matches("anything"));
    EXPECT_EQ(none.scrubOptional(std::optional<std::string>()), std::nullopt);
    const RedactionTerms terms(std::vector<std::string>{"ann"});
    EXPECT_TRUE(terms.matches("Joanna"));
    const Participant participant{.handle = "ann@example.com", .displayName = "Ann Lee", .isMe = true};
    const Participant scrubbed = terms.scrubParticipant(participant);
    EXPECT_EQ(scrubbed.handle, "[Redacted]@example.com");
    EXPECT_EQ(scrubbed.displayName, "[Redacted] Lee");
    EXPECT_TRUE(scrubbed.isMe);
}

TEST(RedactionTermsTest, KeepsFirstOccurrences) {
    EXPECT_EQ(uniqueNonBlankStrings({"a", " ", "b", "a", "", "\n", "b "}),
              (std::vector<std::string>{"a", "b", "b "}));
    EXPECT_EQ(uniqueStrings({"é", "e\u0301", "", "x", ""}), (std::vector<std::string>{"é", "", "x"}));
}
}  // namespace
}  // namespace pelliton
