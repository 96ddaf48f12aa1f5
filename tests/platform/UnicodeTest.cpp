/*
 * Checks the Unicode helpers: classes of code points, UTF-8 decoding and encoding, grapheme
 * clusters, normalization, case mapping and trimming. Most tests run through a table of inputs and
 * expected answers, with the input added to the failure message. Text is UTF-8 throughout, lengths
 * and boundaries count bytes unless a name says otherwise, and malformed bytes give a defined
 * result instead of an error.
 */
#include "platform/Unicode.h"

#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

using namespace platform;

// The first set leaves out the characters that break a line. On the rows listed here the second
// and third sets give the same answers.
TEST(UnicodeTest, SeparatesTheThreeWhiteSpaceSets) {
    // code point, space or tab, plus line breaks, White_Space
    const std::tuple<char32_t, bool, bool, bool> cases[] = {
        {U' ', true, true, true},
        {U'\t', true, true, true},
        {U'\n', false, true, true},
        {U'\r', false, true, true},
        {0x0B, false, true, true},
        {0x0C, false, true, true},
        {0x85, false, true, true},
        {0x2028, false, true, true},
        {0x2029, false, true, true},
        {0xA0, true, true, true},
        {0x2009, true, true, true},
        {0x202F, true, true, true},
        {0x3000, true, true, true},
        {0x200B, false, false, false},  // zero-width space is no White_Space
        {U'a', false, false, false},
    };
    for (const auto& [c, spaceOrTab, spaceOrLineBreak, whiteSpace] : cases) {
        // A char32_t cannot be written to an ordinary stream, so the code point is shown as a
        // number.
        SCOPED_TRACE(static_cast<unsigned>(c));
        EXPECT_EQ(Unicode::isSpaceOrTab(c), spaceOrTab);
        EXPECT_EQ(Unicode::isSpaceOrLineBreak(c), spaceOrLineBreak);
        EXPECT_EQ(Unicode::isWhiteSpace(c), whiteSpace);
    }
}

TEST(UnicodeTest, ClassifiesLettersAndNumbers) {
    // code point, alphabetic, numeric, decimal digit
    const std::tuple<char32_t, bool, bool, bool> cases[] = {
        {U'a', true, false, false},
        {0xE9, true, false, false},
        {0x4E2D, true, false, false},  // 中
        {0x0663, false, true, true},   // Arabic-Indic three
        {0xBD, false, true, false},    // ½
        {0xB2, false, true, false},    // ²
        {0x2164, true, true, false},   // Roman numeral five
        {U'7', false, true, true},
        {U'-', false, false, false},
        {0x20AC, false, false, false},  // €
        {0x0301, false, false, false},  // combining acute
    };
    for (const auto& [c, alphabetic, numeric, decimal] : cases) {
        SCOPED_TRACE(static_cast<unsigned>(c));
        EXPECT_EQ(Unicode::isAlphabetic(c), alphabetic);
        EXPECT_EQ(Unicode::isNumeric(c), numeric);
        EXPECT_EQ(Unicode::isDecimalDigit(c), decimal);
        // Takes in all numeric characters and not just decimal digits, so ½ and ² count as well.
        EXPECT_EQ(Unicode::isLetterOrDigit(c), alphabetic || numeric);
    }
}

TEST(UnicodeTest, RecognisesFormatCharacters) {
    // The braces spell out char32_t because plain integer literals beside U'a' would not give the
    // list a single type.
    for (const char32_t c : {char32_t{0x200E}, char32_t{0x200D}, char32_t{0xFEFF}, char32_t{0x00AD}}) {
        SCOPED_TRACE(static_cast<unsigned>(c));
        EXPECT_TRUE(Unicode::isFormatCharacter(c));
    }
    // Near misses: a combining mark, the no-break space and the non-breaking hyphen affect layout
    // but are not format characters.
    for (const char32_t c : {U'a', U'+', char32_t{0x0301}, char32_t{0x00A0}, char32_t{0x2011}}) {
        SCOPED_TRACE(static_cast<unsigned>(c));
        EXPECT_FALSE(Unicode::isFormatCharacter(c));
    }
}

TEST(UnicodeTest, DecodesAndEncodesUTF8) {
    EXPECT_EQ(Unicode::decode("a\u00E9\U0001F600"), (std::u32string{U'a', 0xE9, 0x1F600}));
    // The bad byte turns into one U+FFFD and decoding goes on after it. The literal is split so
    // that "b" does not join the hex escape.
    EXPECT_EQ(Unicode::decode("a\xFF"
                              "b"),
              (std::u32string{U'a', 0xFFFD, U'b'}));
    // Two bytes of an unfinished three-byte sequence give one replacement character, not two.
    EXPECT_EQ(Unicode::decode("\xE2\x82"), (std::u32string{0xFFFD}));  // truncated sequence
    EXPECT_EQ(Unicode::encode(std::u32string{U'a', 0xE9, 0x1F600}), "a\u00E9\U0001F600");
    // A surrogate, and below it the first value past U+10FFFF, have no UTF-8 form and are written
    // as U+FFFD.
    EXPECT_EQ(Unicode::encode(char32_t{0xD800}), "\uFFFD");
    EXPECT_EQ(Unicode::encode(char32_t{0x110000}), "\uFFFD");
    EXPECT_TRUE(Unicode::isValidUTF8("a\u00E9\U0001F600"));
    EXPECT_FALSE(Unicode::isValidUTF8("\xC0\xAF"));      // overlong
    EXPECT_FALSE(Unicode::isValidUTF8("\xED\xA0\x80"));  // surrogate
    EXPECT_FALSE(Unicode::isValidUTF8("\xE2\x82"));
    // One unit each for "a" and "é" and two for the emoji.
    EXPECT_EQ(Unicode::utf16Length("a\u00E9\U0001F600"), 4u);
}

TEST(UnicodeTest, CountsAndCutsGraphemeClusters) {
    const std::tuple<std::string_view, std::size_t> cases[] = {
        {"", 0},
        {"\r\n", 1},
        {"e\u0301", 1},
        {"a\r\nb\n\r", 5},
        {"\U0001F1EB\U0001F1F7", 1},                        // one flag
        {"\U0001F468\u200D\U0001F469\u200D\U0001F467", 1},  // one family
        {"\u1100\u1161\u11A8", 1},                          // Hangul jamo
        {"abc\xFF", 4},
    };
    for (const auto& [text, count] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Unicode::characterCount(text), count);
        // Boundaries include 0 and the end of the text, so there is one more than there are
        // characters; empty text has the single boundary 0.
        EXPECT_EQ(Unicode::characterBoundaries(text).size(), count + 1);
        EXPECT_EQ(Unicode::characterPrefix(text, count), text);
        // Asking for more characters than there are gives the whole text, a malformed byte
        // included.
        EXPECT_EQ(Unicode::characterPrefix(text, count + 5), text);
    }
    EXPECT_EQ(Unicode::characterPrefix("e\u0301tude", 2), "e\u0301t");
    EXPECT_EQ(Unicode::characterPrefix("a\r\nb", 2), "a\r\n");
    EXPECT_EQ(Unicode::characterPrefix("abc", 0), "");
    // Byte offsets: "x" ends at 1, the CR LF pair at 3, and "e" with its two-byte accent at 6.
    EXPECT_EQ(Unicode::characterBoundaries("x\r\ne\u0301"), (std::vector<std::size_t>{0, 1, 3, 6}));
}

TEST(UnicodeTest, NormalizesAndMapsCase) {
    EXPECT_EQ(Unicode::nfc("e\u0301"), "\u00E9");
    EXPECT_EQ(Unicode::nfc("\u00E9"), "\u00E9");
    EXPECT_EQ(Unicode::nfc("\u1100\u1161"), "\uAC00");
    EXPECT_EQ(Unicode::lowercased("\u00C9COLE \u0130"), "\u00E9cole i\u0307");  // no Turkish rule
    // The result can be longer than the input, as ß becomes two letters.
    EXPECT_EQ(Unicode::uppercased("stra\u00DFe"), "STRASSE");
    // Folding turns ß into "ss", so that "Straße" and "STRASSE" compare equal.
    EXPECT_EQ(Unicode::caseFolded("Stra\u00DFe"), "strasse");
    EXPECT_EQ(Unicode::caseFolded("MASSE"), "masse");
}

TEST(UnicodeTest, FoldsCaseAndDiacritics) {
    // Dropping accents means taking letters apart, which splits Hangul syllables too, so those
    // must be put together again. Ø, Ł and Đ have no decomposition and need a mapping of their
    // own. ß stays here, unlike in caseFolded.
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"R\u00C9SUM\u00C9", "resume"},
        {"Re\u0301sume\u0301", "resume"},
        {"\u00C5NGSTR\u00D6M", "angstrom"},
        {"D\u00C9BIT", "debit"},
        {"\uAC00", "\uAC00"},                   // Hangul recomposed
        {"Bel\u00D8p \u00DF", "belop \u00DF"},  // the stroke goes, ß is a letter of its own
        {"\u0141\u00F3d\u017A \u0110", "lodz d"},
        {"ABC 12", "abc 12"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Unicode::foldCaseAndDiacritics(text), expected);
    }
}

TEST(UnicodeTest, TrimsEachWhiteSpaceSet) {
    const std::string_view text = "\u00A0\t x \n\u00A0";
    EXPECT_EQ(Unicode::trimSpaceOrTab(" \t x \t"), "x");
    // From the front the no-break space, tab and space go; from the back only the no-break space,
    // as the line break stops the trimming and protects the space before it.
    EXPECT_EQ(Unicode::trimSpaceOrTab(text), "x \n");
    EXPECT_EQ(Unicode::trimSpaceOrLineBreak("\r\n\t x \u2028"), "x");
    EXPECT_EQ(Unicode::trimSpaceOrLineBreak(text), "x");
    EXPECT_EQ(Unicode::trimWhiteSpace(text), "x");
    EXPECT_EQ(Unicode::trimWhiteSpace(" \u3000 "), "");
    // White space between other characters is left as it is.
    EXPECT_EQ(Unicode::trimWhiteSpace("a \u00A0b"), "a \u00A0b");
}
