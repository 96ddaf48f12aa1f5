/*
 * Pins the text folding used for matching: fold lowers case, strips accents, spells out some
 * letters and collapses spaces; words splits the folded text; containsPhrase looks for a run of
 * whole words. Tables of examples fix the intended results. Two broader tests compare the faster
 * paths with a plain reference, one over each code point that changes when lowered and one over
 * random ASCII text.
 */
#include "engine/records/TextFold.h"

#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "platform/Unicode.h"

using namespace mirovan;

TEST(TextFoldTest, FoldsCaseAccentsLettersAndSpaces) {
    const std::pair<std::string_view, std::string_view> cases[] = {
        {"  Relev\u00E9 de   Compte\u00A0N\u00B03 ", "releve de compte n\u00B03"},
        {"  Relev\u00E9 de   Compte N\u00B0\u00A03 ", "releve de compte n\u00B0 3"},
        {"STRASSE", "strasse"},
        {"Stra\u00DFe", "strasse"},
        {"\u1E9E", "ss"},  // capital sharp s lowers to ß
        {"\u00C6r\u00F8", "aero"},
        {"\u0141\u00F3d\u017A", "lodz"},
        {"\u0110\u00E0 N\u1EB5ng", "da nang"},
        {"\u00D8\u00C6\u0110\u0141", "oaedl"},
        {"a\tb\nc", "a b c"},
        {" \t \t", ""},
        {"", ""},
        {"x\u2009y\u202Fz\u3000w", "x y z w"},         // thin, narrow no-break and ideographic spaces
        {"e\u0301", "e"},                              // decomposed already
        {"\u0131\u0153\u00FE", "\u0131\u0153\u00FE"},  // no decomposition, not spelled out
        {"\u05E9\u05C1", "\u05E9\u05C1"},              // Hebrew mark outside the diacritics block stays
        {"\u0130", "i"},                               // full mapping i + U+0307, then the mark goes
        {"\u03A3\u039F\u03A3", "\u03C3\u03BF\u03C3"},  // no final-sigma context rule
        {"\u00C5ngstr\u00F6m: 1,234.56 \u20AC!", "angstrom: 1,234.56 \u20AC!"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TextFold::fold(text), expected);
    }
}

TEST(TextFoldTest, LowersEveryScalarByItsFullMappingWithoutContext) {
    // The per-scalar shortcut must agree with ICU's full mapping of the scalar alone.
    for (UChar32 c = 0; c <= 0x10FFFF; ++c) {
        // Code points that lowering leaves alone have nothing to compare.
        if (!u_hasBinaryProperty(c, UCHAR_CHANGES_WHEN_LOWERCASED)) continue;
        icu::UnicodeString alone(c);
        // The root locale keeps language rules, such as the Turkish dotless i, out of the
        // reference. With only one code point in the string, no neighbour can influence the
        // mapping either.
        alone.toLower(icu::Locale::getRoot());
        std::string expected;
        alone.toUTF8String(expected);
        const std::string scalar = platform::Unicode::encode(static_cast<char32_t>(c));
        const std::string viaFold = TextFold::fold("\u00E9" + scalar);  // non-ASCII path
        // The reference is folded too, so that accents and spelled-out letters are treated alike
        // on both sides and only the lowering can differ. U+0130, for example, lowers to i plus
        // U+0307, and both sides end as "ei".
        const std::string reference = TextFold::fold("\u00E9" + expected);
        if (viaFold != reference) {
            ADD_FAILURE() << "U+" << std::hex << c;
            // Stops at the first mismatch, so a broken mapping does not print a line for each
            // affected code point.
            break;
        }
    }
}

TEST(TextFoldTest, SplitsWords) {
    const std::pair<std::string_view, std::vector<std::string>> cases[] = {
        {"Relev\u00E9 de Compte N\u00B0 3", {"releve", "de", "compte", "n", "3"}},
        {"Kontoauszug Nr. 12/2024", {"kontoauszug", "nr", "12", "2024"}},
        {"\u00A31,234.56", {"1", "234", "56"}},
        {"l'\u00E9pargne", {"l", "epargne"}},
        {"l'\u00E9pargne 12/2024", {"l", "epargne", "12", "2024"}},
        {"\u00BD\u00B2 x", {"\u00BD\u00B2", "x"}},  // number forms stay in words
        {"\u0938\u0902\u0916\u094D\u092F\u093E 7", {"\u0938\u0902\u0916\u094D\u092F\u093E", "7"}},
        {"\u0661\u0662 \u0434\u0430", {"\u0661\u0662", "\u0434\u0430"}},  // Arabic-Indic digits, Cyrillic
        {".\u05B0a", {"a"}},  // a mark joined to punctuation belongs to no word
        {"-- !! --", {}},
        {"", {}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TextFold::words(text), expected);
    }
}

TEST(TextFoldTest, ContainsPhraseAsWholeWords) {
    // Only the text is folded; the phrase must already be in folded form, so "Opening balance" and
    // a phrase with two spaces find nothing. Punctuation between words does not matter, which is
    // why "balance 1 234" matches "Balance: 1,234". Parts of words never match. An empty phrase
    // matches only a text that has no words.
    const std::tuple<std::string_view, std::string_view, bool> cases[] = {
        {"Opening Balance: 1,234.56", "opening balance", true},
        {"Opening Balance: 1,234.56", "balance 1 234", true},
        {"Opening Balance: 1,234.56", "opening bal", false},
        {"Opening Balance: 1,234.56", "pening balance", false},
        {"Opening Balance: 1,234.56", "Opening balance", false},
        {"Opening Balance: 1,234.56", "opening  balance", false},
        {"Opening Balance: 1,234.56", "", false},
        {"-- !! --", "", true},
        {"", "", true},
        {"Solde pr\u00E9c\u00E9dent", "solde precedent", true},
    };
    for (const auto& [text, phrase, expected] : cases) {
        SCOPED_TRACE(std::string(text) + " / " + std::string(phrase));
        EXPECT_EQ(TextFold::containsPhrase(text, phrase), expected);
    }
}

namespace {
// Plain ASCII takes a shorter way to the words; every printable and control character must
// still be judged by its Unicode properties.
TEST(TextFoldTest, SplitsPlainTextAsTheUnicodePropertiesDo) {
    // The fixed seed produces the same texts on each run, so a failure can be repeated.
    std::mt19937 random(71);
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        // Lengths run from 0 to 23 and characters from 0 to 127, which includes NUL, the control
        // characters and empty text.
        for (auto length = random() % 24; length > 0; --length) text += static_cast<char>(random() % 128);
        const std::string folded = TextFold::fold(text);
        std::vector<std::string> expected;
        std::string word;
        // Folding ASCII text gives ASCII text, so each char is a whole code point and can be
        // looked up directly without decoding UTF-8.
        for (const char c : folded) {
            const auto scalar = static_cast<char32_t>(c);
            if (platform::Unicode::isAlphabetic(scalar) || platform::Unicode::isNumeric(scalar)) {
                word += c;
            } else if (!word.empty()) {
                // The exchange hands the finished word over and leaves an empty one behind for the
                // next. The check for an empty word keeps a run of separators from adding blank
                // entries.
                expected.push_back(std::exchange(word, {}));
            }
        }
        // A word that reaches the end of the text has no separator after it to close it.
        if (!word.empty()) expected.push_back(word);
        // ASSERT ends the test at the first text that differs, and the message prints that text.
        ASSERT_EQ(TextFold::words(text), expected) << text;
    }
}
}  // namespace
