/*
 * Pins down the conversion of UTF-8 text with bidirectional isolates into UTF-16 text plus
 * attribute runs, and the helpers that add isolates, strip controls and detect scripts. Isolate
 * characters vanish from the text and survive as direction runs, whose positions therefore count
 * units of the text after removal.
 */
#include "messages/render/AttributedText.h"

#include <gtest/gtest.h>

namespace pelliton {
namespace {
AttributedText plain(std::string_view text) {
    return attributedText(text, Fonts::standard().body, Ink::black);
}

TEST(AttributedTextTest, TurnsIsolatesIntoDirectionRuns) {
    using enum WritingDirection;
    // Runs hold a location and a length. In the nested case the second opener replaces the first,
    // so the run starts after "a", at unit 1, and has length 2 because the emoji is a surrogate
    // pair.
    const std::tuple<std::string_view, std::u16string, std::vector<DirectionRun>> cases[] = {
        {"\u2066abc\u2069", u"abc", {{{0, 3}, leftToRight}}},
        {"\u2068\u05e9\u05dc\u05d5\u05dd\u2069", u"\u05e9\u05dc\u05d5\u05dd", {{{0, 4}, rightToLeft}}},
        {"\u2067abc\u2069", u"abc", {{{0, 3}, leftToRight}}},  // no right-to-left content
        {"\u2069", u"", {}},
        {"a\u2066\u2069b", u"ab", {}},
        {"x\u2066ab", u"xab", {}},                                                   // still open at the end
        {"\u2066a\u2068\U0001F600\u2069", u"a\U0001F600", {{{1, 2}, leftToRight}}},  // no nesting
        {"plain", u"plain", {}},
    };
    for (const auto& [input, text, directions] : cases) {
        SCOPED_TRACE(input);
        const AttributedText result = plain(input);
        EXPECT_EQ(result.text, text);
        EXPECT_EQ(result.directions, directions);
    }
}

TEST(AttributedTextTest, RedactedTextIsWhiteAndMarkedBetweenThinSpaces) {
    const AttributedText result = redactedText("x", Fonts::standard().body);
    EXPECT_EQ(result.text, u"\u2009x\u2009");
    ASSERT_EQ(result.styles.size(), 1u);
    // The style covers the thin spaces as well as the "x", hence three units.
    EXPECT_EQ(result.styles[0].range, (TextRange{0, 3}));
    EXPECT_TRUE(result.styles[0].style.redacted);
    EXPECT_EQ(result.styles[0].style.color, Ink::white);
}

TEST(AttributedTextTest, IsolatesAndStripsBidiControls) {
    EXPECT_EQ(isolateLeftToRight(""), "");
    EXPECT_EQ(isolateLeftToRight("ab"), "\u2066ab\u2069");
    EXPECT_EQ(strippingBidiControls("\u200e\u2066a\u2067b\u2068c\u2069\u200f"), "abc");
}

TEST(AttributedTextTest, FindsScriptsAndEmojiSequences) {
    EXPECT_FALSE(containsRightToLeft(""));
    EXPECT_TRUE(containsRightToLeft("abc \u05d0"));
    EXPECT_TRUE(containsRightToLeft("\U00010900"));
    EXPECT_FALSE(containsRightToLeft("abc \u0915"));
    EXPECT_TRUE(containsComplexScript("\u0915"));
    EXPECT_FALSE(containsComplexScript("abc"));
    EXPECT_TRUE(containsEmojiSequence("\U0001F44D\U0001F3FD"));
    EXPECT_TRUE(containsEmojiSequence("a\u200db"));
    EXPECT_TRUE(containsEmojiSequence("1\u20e3"));
    EXPECT_FALSE(containsEmojiSequence("\U0001F600"));
}

TEST(AttributedTextTest, SubstringClipsAttributes) {
    AttributedText text = plain("ab\u2066cd\u2069ef");
    text.append(redactedText("g", Fonts::standard().body));
    // The whole text is "abcdef" plus three redacted units. Units 3 to 6 keep one unit of the
    // direction run {2, 2}, which becomes {0, 1}, and the first redacted unit, at 6, which becomes
    // {3, 1}.
    const AttributedText middle = text.substring({3, 4});
    EXPECT_EQ(middle.text, u"def\u2009");
    EXPECT_EQ(middle.directions, (std::vector<DirectionRun>{{{0, 1}, WritingDirection::leftToRight}}));
    ASSERT_EQ(middle.styles.size(), 2u);
    EXPECT_EQ(middle.styles[1].range, (TextRange{3, 1}));
    EXPECT_TRUE(middle.styles[1].style.redacted);
}
}  // namespace
}  // namespace pelliton
