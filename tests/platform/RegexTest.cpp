/*
 * Checks platform::Regex: matching, searching, replacing, options and use from several threads. A
 * match holds one entry per group, with group 0 for the whole match, and gives positions both in
 * UTF-8 bytes and in UTF-16 units counted from the start of the text. Since group cuts its result
 * out of the text passed to it, the tests hand it the same string that was searched. A pattern
 * that does not compile ends the program in the constructor.
 */
#include "platform/Regex.h"

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using platform::Regex;

TEST(RegexTest, MatchesWholeTextOrAnywhere) {
    const Regex digits("[0-9]+");
    EXPECT_TRUE(digits.matches("2024"));
    EXPECT_FALSE(digits.matches("x2024"));
    EXPECT_TRUE(digits.contains("x2024"));
    EXPECT_FALSE(digits.contains("none"));
    EXPECT_FALSE(digits.matches(""));
}

// Before the amount come the emoji, a space, "caf", "é" and a space: 4+1+3+2+1 = 11 bytes, but
// 2+1+3+1+1 = 8 UTF-16 units. The cents start three units later, at 11.
TEST(RegexTest, ReportsByteAndUTF16OffsetsPastNonASCII) {
    const Regex amount("([0-9]+)\\.([0-9]{2})");
    const std::string text = "\U0001F600 caf\u00E9 12.50";  // emoji: 4 bytes, 2 UTF-16 units
    const auto match = amount.firstMatch(text);
    ASSERT_TRUE(match.has_value());
    ASSERT_EQ(match->groups.size(), 3u);
    EXPECT_EQ(match->groups[0].location, 11u);
    EXPECT_EQ(match->groups[0].length, 5u);
    EXPECT_EQ(match->groups[0].utf16Location, 8u);
    EXPECT_EQ(match->groups[0].utf16Length, 5u);
    EXPECT_EQ(match->group(text, 1), "12");
    EXPECT_EQ(match->group(text, 2), "50");
    EXPECT_EQ(match->groups[2].utf16Location, 11u);
}

TEST(RegexTest, CountsAnEmojiAsTwoUTF16Units) {
    // The Regex and the text are temporaries, gone by the time the offsets are read.
    const auto match = Regex(".").firstMatch("\U0001F600");
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->groups[0].length, 4u);
    EXPECT_EQ(match->groups[0].utf16Length, 2u);
}

TEST(RegexTest, MarksGroupsThatDidNotTakePart) {
    const std::string text = "ab";
    const auto match = Regex("a(x)?(b)").firstMatch(text);
    ASSERT_TRUE(match.has_value());
    EXPECT_FALSE(match->groups[1].found);
    // An absent group and a group number out of range both give an empty string; `found` is what
    // tells an absent group from one that matched nothing.
    EXPECT_EQ(match->group(text, 1), "");
    EXPECT_TRUE(match->groups[2].found);
    EXPECT_EQ(match->group(text, 2), "b");
    EXPECT_EQ(match->group(text, 7), "");
}

TEST(RegexTest, SearchesFromAByteOffset) {
    const Regex word("\\w+");
    const std::string text = "\u00E9t\u00E9 hiver";
    // Byte 2 is the "t", after the two bytes of "é". The match runs on through the second "é", so
    // \w covers letters beyond ASCII.
    const auto match = word.firstMatch(text, 2);
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->group(text, 0), "t\u00E9");
    const auto insideCharacter = word.firstMatch(text, 1);  // rounds up to the next character
    ASSERT_TRUE(insideCharacter.has_value());
    EXPECT_EQ(insideCharacter->groups[0].location, 2u);
    // An offset past the end finds nothing and is no error.
    EXPECT_FALSE(word.firstMatch(text, 100).has_value());
    const auto later = word.firstMatch(text, 5);
    ASSERT_TRUE(later.has_value());
    EXPECT_EQ(later->group(text, 0), "hiver");
    // The search begins at byte 5, yet the position still counts from the start of the text: three
    // letters and a space make 4.
    EXPECT_EQ(later->groups[0].utf16Location, 4u);
}

TEST(RegexTest, PrefixMatchIsAnchoredAtTheOffset) {
    const Regex digits("[0-9]+");
    const std::string text = "ab 12 34";
    const auto atNumber = digits.prefixMatch(text, 3);
    ASSERT_TRUE(atNumber.has_value());
    EXPECT_EQ(atNumber->group(text, 0), "12");
    // Byte 2 is the space; a search would go on to "12", but a prefix match has to begin right
    // there.
    EXPECT_FALSE(digits.prefixMatch(text, 2).has_value());
    EXPECT_FALSE(digits.prefixMatch(text).has_value());
    EXPECT_FALSE(Regex("^12").prefixMatch(text, 3).has_value());      // not the start of the text
    EXPECT_TRUE(Regex("(?<= )12").prefixMatch(text, 3).has_value());  // look-behind sees before it
}

TEST(RegexTest, FindsAllMatchesAndReplaces) {
    const Regex digits("[0-9]+");
    const std::string text = "\u00E91 22 \U0001F600333";
    const auto matches = digits.allMatches(text);
    ASSERT_EQ(matches.size(), 3u);
    EXPECT_EQ(matches[2].group(text, 0), "333");
    // The units before "333" are é, 1, space, 2, 2, space and two for the emoji, which makes 8.
    EXPECT_EQ(matches[2].groups[0].utf16Location, 8u);
    // Matches nothing at 0, 1 and 2, the end included. The search has to step on after an empty
    // match or it would find the same one forever.
    EXPECT_EQ(Regex("x*").allMatches("ab").size(), 3u);  // empty matches advance
    EXPECT_EQ(Regex("([0-9]+)/([0-9]+)").replacingAll("1/2 and 30/4", "$2-$1"), "2-1 and 4-30");
    // The no-break space counts as \s, so all three characters form one run and become a single
    // space.
    EXPECT_EQ(Regex("\\s+").replacingAll("a \u00A0 b", " "), "a b");
}

TEST(RegexTest, AppliesOptions) {
    EXPECT_TRUE(Regex("relev\u00E9", Regex::Options::caseInsensitive).matches("RELEV\u00C9"));
    EXPECT_FALSE(Regex("relev\u00E9").matches("RELEV\u00C9"));
    EXPECT_EQ(Regex("^x$", Regex::Options::multiline).allMatches("x\nx").size(), 2u);
    EXPECT_EQ(Regex("^x$").allMatches("x\nx").size(), 0u);
    EXPECT_TRUE(Regex("a.b", Regex::Options::dotMatchesLineBreaks).matches("a\nb"));
    EXPECT_FALSE(Regex("a.b").matches("a\nb"));
    // Needs both options at once: one for the capitals, the other for the line break.
    EXPECT_TRUE(
        Regex("A.B", Regex::Options::caseInsensitive | Regex::Options::dotMatchesLineBreaks).matches("a\nb"));
}

TEST(RegexTest, KeepsByteOffsetsAcrossMalformedUTF8) {
    // Split so that "12" is not read as more digits of the \xFE escape. Each bad byte counts as
    // one UTF-16 unit. Were offsets taken from a copy with U+FFFD in their place, 3 bytes each,
    // the number would seem to start at byte 6 instead of 2.
    const std::string text =
        "\xFF\xFE"
        "12";
    const auto match = Regex("[0-9]+").firstMatch(text);
    ASSERT_TRUE(match.has_value());
    EXPECT_EQ(match->group(text, 0), "12");
    EXPECT_EQ(match->groups[0].utf16Location, 2u);
}

TEST(RegexTest, MatchesFromManyThreadsAtOnce) {
    // One Regex is shared by all threads, so matching must not keep its working state in the
    // object without protection.
    const Regex pattern("([a-z]+)-([0-9]+)");
    std::vector<std::jthread> threads;
    std::vector<int> found(8, 0);
    for (std::size_t t = 0; t < found.size(); ++t) {
        // Takes t by value, as the loop changes it. Each thread counts in its own element of a
        // vector that never grows, so no lock is needed.
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                const std::string text = "x abc-" + std::to_string(i);
                const auto match = pattern.firstMatch(text);
                if (match && match->group(text, 2) == std::to_string(i)) ++found[t];
            }
        });
    }
    // Destroying a jthread joins it. The counts may be read only after that, when no thread writes
    // them any more.
    threads.clear();
    for (const int count : found) EXPECT_EQ(count, 200);
}

TEST(RegexDeathTest, AbortsOnAPatternThatDoesNotCompile) {
    // The expected message is itself a regular expression, hence the escaped brackets. The pattern
    // lacks its closing parenthesis.
    EXPECT_DEATH(Regex("([0-9]"), "regex /\\(\\[0-9\\]/ does not compile");
}
