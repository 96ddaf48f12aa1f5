/*
 * Pins down how a printed amount becomes a decimal value with its sign, debit or credit marker and
 * fraction flag. A text passes through stripMarks, clean and splitNumber, and the tests call these
 * steps alone as well as through parse, value and parseLoose. Two shortcuts, one for plain money
 * and one for text outside ASCII, are compared with slower general rules on random texts from
 * fixed seeds. The decimal separator is the thread through it all: it is proved by the digits,
 * given as a hint, or voted on over many samples.
 */
#include "engine/text/AmountParser.h"

#include <iterator>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/records/DecodingError.h"
#include "engine/records/NumberStyle.h"
#include "platform/Decimal.h"
#include "platform/Unicode.h"
#include "tests/support/Decimals.h"
#include "tests/support/RecordPrinters.h"

namespace mirovan {
// The two printers stand outside the unnamed namespace because GoogleTest finds them by the
// namespace of the printed type; inside it they would not be found and failures would show raw
// bytes.
void PrintTo(AmountMarker marker, std::ostream* os) { *os << rawValue(marker); }

// Only what is set is printed: "DR 12.00" shows as "-12.00 debit fraction signed", and a plain "5"
// as "5".
void PrintTo(const ParsedAmount& amount, std::ostream* os) {
    *os << amount.value.toString() << (amount.marker ? " " + std::string(rawValue(*amount.marker)) : "")
        << (amount.hasFraction ? " fraction" : "") << (amount.explicitSign ? " signed" : "");
}

namespace {
using platform::Decimal;

/// Pieces of texts near the plain money shape: groups of every length, stray separators and
/// signs, long runs.
constexpr std::string_view nearPlainPieces[] = {
    "0", "1", "12", "123", "1234", "9999999", ",", ".", "-", "00", "5"};

/// One to eight random `pieces` in a row.
std::string randomPieces(std::mt19937& random, std::span<const std::string_view> pieces) {
    // The generator gives the same sequence everywhere for a seed, but the standard leaves the
    // distributions to the library, so another platform may draw other texts. `pieces` must not be
    // empty, or size() - 1 wraps around.
    std::uniform_int_distribution<std::size_t> count(1, 8);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::string text;
    for (std::size_t n = count(random); n > 0; --n) text += pieces[pick(random)];
    return text;
}

/// `mark` and two digits taken from `round`, as the end of an amount.
std::string centsOf(char mark, int round) {
    // Writes the two digits separately so that a leading zero survives: with '.', round 1205 gives
    // ".05" and round 347 gives ".47".
    return mark + std::to_string(round % 100 / 10) + std::to_string(round % 10);
}

// None of these texts has a sign or marker, so both must be reported as missing. Where a text has
// one separator before three digits, the hint decides; without a hint "1,234" is a group and
// "1.234" a fraction, so the point is the default decimal separator.
TEST(AmountParserTest, ReadsEachNumberShape) {
    const std::tuple<std::string_view, std::optional<std::string_view>, std::string_view, bool> cases[] = {
        {"1,234.56", {}, "1234.56", true},
        {"1.234,56", {}, "1234.56", true},
        {"1,234", {}, "1234", false},  // one separator before three digits: the hint decides
        {"1,234", ",", "1.234", true},
        {"1.234", {}, "1.234", true},
        {"1.234", ",", "1234", false},
        {"1,234", "\u00B7", "1234", false},  // a saved layout may name another separator
        {"1.234", "\u00B7", "1234", false},
        {"0,123", {}, "0.123", true},  // a leading zero is never a group
        {"0,123", ".", "0.123", true},
        {",50", {}, "0.50", true},
        {".50", {}, "0.50", true},
        {"1234,567", {}, "1234.567", true},
        {"12,34,567.89", {}, "1234567.89", true},
        {"1.234.567", {}, "1234567", false},
        {"1,234,567", {}, "1234567", false},
        {"1,234,567,890", {}, "1234567890", false},
        {"1 234,56", {}, "1234.56", true},
        {"1'234.56", {}, "1234.56", true},
        {"1\u00A0234.56", {}, "1234.56", true},
        {"1\u2019234.56", {}, "1234.56", true},
        {"1\u202F234,56", {}, "1234.56", true},
        {"123456789", {}, "123456789", false},
        {"0", {}, "0", false},
        {"00.50", {}, "0.50", true},
        {"0.123456", {}, "0.123456", true},
        {"999999999999999.999999", {}, "999999999999999.999999", true},
        {"\n 12.50 \r\n", {}, "12.50", true},
        {"* 12.50 \u2020", {}, "12.50", true},
        {"\u300012.50\u3000", {}, "12.50", true},  // every space separator is trimmed
        {"1.,50", {}, "1.50", true},               // the stray point before a decimal comma is dropped
    };
    for (const auto& [text, separator, expected, hasFraction] : cases) {
        SCOPED_TRACE(text);
        const auto parsed = AmountParser::parse(text, separator);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->value, dec(expected));
        // Decimal equality ignores trailing zeros, so the scale is compared as well: ",50" must
        // give 0.50 and not 0.5.
        EXPECT_EQ(parsed->value.scale(), dec(expected).scale());
        EXPECT_EQ(parsed->hasFraction, hasFraction);
        EXPECT_FALSE(parsed->explicitSign);
        EXPECT_FALSE(parsed->marker.has_value());
    }
}

// The separator fields of NumberStyle can be passed on as the hint without conversion. The last
// check works through the fraction: parseLoose keeps amounts with a fraction, and "1,234" has one
// only when the comma is the decimal separator.
TEST(AmountParserTest, TakesTheLayoutsSeparatorAsTheHint) {
    EXPECT_EQ(AmountParser::value("1,234", NumberStyle::comma.decimalSeparator), dec("1.234"));
    EXPECT_EQ(AmountParser::value("1,234", NumberStyle::point.decimalSeparator), dec("1234"));
    EXPECT_EQ(AmountParser::parseLoose("Total 1,234", NumberStyle::comma.decimalSeparator).size(), 1U);
}

// A vote needs proof from the text itself. With two different separators the last is the decimal
// one; a repeated separator must be a group, so "1.234.567" votes for the comma. A single
// separator before exactly three digits proves nothing here, not even in "1234,567" or "0.123",
// although parse reads both as fractions.
TEST(AmountParserTest, VotesOnlyForTheSeparatorTheDigitsProve) {
    const std::tuple<std::string_view, std::optional<char>> cases[] = {
        {"1,234.56", '.'},
        {"1.234,56", ','},
        {"1.234.567", ','},
        {"1,234,567", '.'},
        {"1,50", ','},
        {"12.5", '.'},
        {"1,234", std::nullopt},
        {"1.234", std::nullopt},
        {"1234,567", std::nullopt},
        {"0.123", std::nullopt},
        {"1 234.567", std::nullopt},
        {"1234", std::nullopt},
    };
    for (const auto& [body, vote] : cases) {
        SCOPED_TRACE(body);
        const auto parts = AmountParser::splitNumber(body);
        ASSERT_TRUE(parts.has_value());
        EXPECT_EQ(parts->separatorVote, vote);
    }
    // A missing integer part is filled in as "0", so later steps have digits on both sides.
    EXPECT_EQ(AmountParser::splitNumber(".5"),
              (AmountParser::NumberParts{.integerDigits = "0", .fractionDigits = "5", .separatorVote = '.'}));
}

// Several cases stand one step past a limit that the accepted shapes reach: nine bare digits are
// read and ten are not, fifteen integer digits are read and sixteen are not, six fraction digits
// are read and seven are not. Grouping lifts the limit on bare digits, so "1,234,567,890" is an
// amount while "1234567890" is refused.
TEST(AmountParserTest, RefusesTextThatOnlyLooksLikeMoney) {
    const std::string_view cases[] = {
        "",
        "   ",
        "123,45,678.90",          // first group too long for the two-digit grouping
        "1,23,45",                // two-digit grouping must end in three digits
        "1.23.456",               // groups of the point are always three digits
        "1  234,56",              // an empty group
        "1 234'567.00",           // two different grouping characters
        "1234567890",             // ten bare digits: an account number, not money
        "1,234,567,890,123,456",  // sixteen integer digits
        "007",                    // a leading zero without a fraction
        "0.1234567",              // seven fraction digits
        "12.",                    // must end with a digit
        "12 apples",              // letters remain
        "XUSD 5",                 // the code touches a letter
        "5 EURO",                 // so does this one
        "12/01/2024",             // a date
        "1.234,56.78",            // the fraction holds a separator
        "(12.00",                 // an unclosed parenthesis
        "1,234.56 DR CR",         // a second marker remains
        "\u00BD",                 // a number form is not a digit
        "\uFF11\uFF12",           // nor are full-width digits
        "12\xFF.50",              // malformed UTF-8
        "12.50\nEUR",             // a line break inside is not trimmed as white space
    };
    for (const std::string_view text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(AmountParser::parse(text).has_value());
    }
}

// A minus, parentheses and DR each make the amount negative, and together they do so only once:
// "(-5.00)" is -5.00. CR alone leaves the value positive and yields to a minus, but the marker is
// reported either way. explicitSign tells that the text settled its direction, so it is true for a
// plus or CR too.
TEST(AmountParserTest, ReadsSignsParenthesesAndMarkers) {
    const std::tuple<std::string_view, std::string_view, bool, std::optional<AmountMarker>> cases[] = {
        {"(1,234.56)", "-1234.56", true, {}},
        {"-1,234.56", "-1234.56", true, {}},
        {"1,234.56-", "-1234.56", true, {}},
        {"\u22121\u00A0234,56", "-1234.56", true, {}},
        {"1,234.56 DR", "-1234.56", true, AmountMarker::debit},
        {"1,234.56 CR", "1234.56", true, AmountMarker::credit},
        {"1,234.56 dr.", "-1234.56", true, AmountMarker::debit},
        {"DR 12.00", "-12.00", true, AmountMarker::debit},
        {"12.00CR", "12.00", true, AmountMarker::credit},
        {"CR -5.00", "-5.00", true, AmountMarker::credit},  // the minus sign wins
        {"+5.00", "5.00", true, {}},
        {"5.00+", "5.00", true, {}},
        {"( 5.00 )", "-5.00", true, {}},
        {"(-5.00)", "-5.00", true, {}},
        {"5.00", "5.00", false, {}},
        {"\u20135.00", "-5.00", true, {}},  // en dash
        {"\uFF0D5\uFF0E00", "-5.00", true, {}},
    };
    for (const auto& [text, expected, explicitSign, marker] : cases) {
        SCOPED_TRACE(text);
        const auto parsed = AmountParser::parse(text);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->value, dec(expected));
        EXPECT_EQ(parsed->explicitSign, explicitSign);
        EXPECT_EQ(parsed->marker, marker);
    }
}

// One sign on one side is the limit, counted inside parentheses as well: "(-5.00)" is read but
// "(-5-)" is not. A space between two signs or a marker before them does not help.
TEST(AmountParserTest, RefusesDoubledSigns) {
    for (const std::string_view text :
         {"--5", "-5-", "+5-", "-+5", "+-5", "5--", "(-5-)", "- -5", "DR --5"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(AmountParser::parse(text).has_value());
    }
}

// The plain shape, with a decimal point and "," groups or a decimal comma and "." groups
// («-1.234,56»), is read as the general rules read it under any hint.
TEST(AmountParserTest, ReadsPlainMoneyExactlyAsTheRulesDo) {
    // One run for each decimal mark, so the comma shape cannot pass unnoticed on the strength of
    // texts with a point.
    for (const auto& [mark, seed] : {std::pair{'.', 20240315u}, std::pair{',', 20261216u}}) {
        SCOPED_TRACE(mark);
        std::mt19937 random(seed);
        std::size_t plain = 0;
        for (int round = 0; round < 20'000; ++round) {
            std::string text = randomPieces(random, nearPlainPieces);
            // Random pieces alone seldom end like money, so every second text gets a mark and two
            // digits; the others keep odd endings in play.
            if (round % 2 == 0) text += centsOf(mark, round);
            SCOPED_TRACE(text);
            const auto fast = AmountParser::detail::parsePlainMoney(text);
            for (const std::optional<std::string_view> hint : {std::optional<std::string_view>(),
                                                               std::optional<std::string_view>("."),
                                                               std::optional<std::string_view>(",")}) {
                const auto rules = AmountParser::detail::parseByRules(text, hint);
                // The check goes one way: whatever the shortcut reads, the rules must read alike,
                // whichever hint is given. When the shortcut declines a text, the rules may still
                // accept it, and parse must then agree with them.
                if (fast) {
                    ASSERT_TRUE(rules.has_value());
                    EXPECT_EQ(*fast, *rules);
                    EXPECT_EQ(fast->value.toString(), rules->value.toString());  // the scale too
                }
                const auto parsed = AmountParser::parse(text, hint);
                EXPECT_EQ(parsed.has_value(), rules.has_value());
                if (parsed && rules) {
                    EXPECT_EQ(parsed->value.toString(), rules->value.toString());
                }
            }
            // The text is indexed only once `fast` holds a value, which matters because a text can
            // be a single character. Counted are the texts with the current mark before two
            // digits.
            plain += fast && text[text.size() - 3] == mark ? 1 : 0;
        }
        // Without this bound the test would pass even if the shortcut declined every text and
        // nothing was compared.
        EXPECT_GT(plain, 1'000u);  // the shapes were reached
    }
}

TEST(AmountParserTest, VotesOnPlainMoneyAsTheRulesDo) {
    // The plain shape is counted as a vote for the point without the general rules: each
    // sample alone must vote as cleaning and splitting it would.
    static constexpr std::string_view pieces[] = {
        "0", "1", "12", "123", "1234", "9999999", ",", ".", "-", "00", "5", " "};
    std::mt19937 random(20261215);
    std::size_t plain = 0;
    for (int round = 0; round < 20'000; ++round) {
        std::string text = randomPieces(random, pieces);
        // The rounds go in threes: a point and two digits, a comma and two digits, nothing added.
        if (round % 3 != 2) text += centsOf(round % 3 == 0 ? '.' : ',', round);
        SCOPED_TRACE(text);
        std::optional<char> vote;
        // The expected vote is worked out the long way. A text that cannot be cleaned or split
        // leaves it empty, just as digits that prove nothing do.
        if (const auto cleaned = AmountParser::clean(text)) {
            if (const auto parts = AmountParser::splitNumber(cleaned->body)) vote = parts->separatorVote;
        }
        const std::vector<std::string> samples{text};
        // With a single sample its vote is the whole result. No vote gives the point with
        // `decided` false, which tells the default apart from a point that was really voted for.
        EXPECT_EQ(AmountParser::inferDecimalSeparator(samples),
                  (AmountParser::SeparatorInference{.separator = vote == ',' ? "," : ".",
                                                    .decided = vote.has_value()}));
        plain += AmountParser::detail::parsePlainMoney(text) ? 1 : 0;
    }
    EXPECT_GT(plain, 1'000u);  // the plain shape was reached
}

// The minus is dropped from the value so that zero has one form, yet two things about the text
// survive: its two decimals, and the fact that a sign was printed.
TEST(AmountParserTest, NegativeZeroIsZero) {
    const auto parsed = AmountParser::parse("-0.00");
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(parsed->value, Decimal(0));
    EXPECT_FALSE(parsed->value.isNegative());
    EXPECT_EQ(parsed->value.toString(), "0.00");
    EXPECT_TRUE(parsed->explicitSign);
}

// The currency may stand between sign and digits, inside the parentheses or directly against a
// digit. It is removed and not reported: the result holds the number alone.
TEST(AmountParserTest, ReadsCurrencySymbolsCodesAndLocalNames) {
    const std::tuple<std::string_view, std::string_view> cases[] = {
        {"$1,234.56", "1234.56"},
        {"US$ 1,234.56", "1234.56"},
        {"1.234,56 €", "1234.56"},
        {"EUR 1.234,56", "1234.56"},
        {"1 234,56 kr.", "1234.56"},
        {"R$ 1.234,56", "1234.56"},
        {"1,234.56USD", "1234.56"},  // a digit is not a letter
        {"-£12.00", "-12.00"},
        {"12,00 zł", "12.00"},
        {"CHF 1'234.50", "1234.50"},
        {"₹ 12,34,567.00", "1234567.00"},
        {"(HK$ 5.00)", "-5.00"},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        const auto parsed = AmountParser::parse(text);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->value, dec(expected));
    }
}

// Some marks contain others. If "$" were taken out of "US$ 12.50" first, the letters "US" would
// remain and the amount would be refused, so a new mark must not hide a longer one. A mark does
// not scale the number: "12.50 ¢" is 12.50.
TEST(AmountParserTest, KnowsEveryCurrencyMark) {
    const std::string_view marks[] = {
        "$",   "US$", "CA$", "AU$", "NZ$", "HK$", "A$",  "C$",  "S$",  "R$",  "€",   "£",   "¥",   "₹",
        "₩",   "₽", "₺",   "₪",   "฿",   "₫",   "₴",   "₦",   "¢",   "USD", "EUR", "GBP", "NOK", "SEK",
        "DKK", "CHF", "JPY", "CAD", "AUD", "NZD", "PLN", "CZK", "HUF", "RON", "BGN", "HRK", "ISK", "TRY",
        "RUB", "CNY", "INR", "BRL", "MXN", "ZAR", "SGD", "HKD", "KRW", "THB", "AED", "SAR", "ILS", "CLP",
        "COP", "ARS", "PEN", "UAH", "KWD", "BHD", "RSD", "EGP", "TWD", "MYR", "IDR", "PHP", "VND", "kr",
        "Kr",  "KR",  "Fr",  "zł",  "Kč",  "lei", "Ft",  "kr.", "Ft.",
    };
    for (const std::string_view mark : marks) {
        SCOPED_TRACE(mark);
        EXPECT_EQ(AmountParser::value(std::string(mark) + " 12.50"), dec("12.50"));
        EXPECT_EQ(AmountParser::value("12.50 " + std::string(mark)), dec("12.50"));
    }
    // Codes are upper case only; local names only as listed.
    for (const std::string_view text : {"usd 12.50", "Eur 12.50", "KČ 12.50", "FT 12.50", "Lei 12.50"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(AmountParser::parse(text).has_value());
    }
}

// The body keeps its separators and inner spaces, since splitNumber still needs them to tell
// groups from a fraction. Parentheses and DR both ask for a negative here and give one.
TEST(AmountParserTest, CleanSeparatesSignMarkerAndBody) {
    EXPECT_EQ(
        AmountParser::clean("USD (1,234.56) DR"),
        (AmountParser::CleanedAmount{
            .negative = true, .marker = AmountMarker::debit, .body = "1,234.56", .explicitSign = true}));
    EXPECT_EQ(AmountParser::clean(" 1 234,56 "),
              (AmountParser::CleanedAmount{
                  .negative = false, .marker = {}, .body = "1 234,56", .explicitSign = false}));
}

TEST(AmountParserTest, CleanRefusesMoreThanFortyCharacters) {
    // One digit, nine groups of a space and three zeros, and ",00" make 1 + 36 + 3 = 40
    // characters. They hold only 30 digits, so the limit on digits does not interfere. The number
    // is still too long for parse; clean does not apply that limit.
    const std::string forty = "1" + std::string(" 000").append(" 000").append(" 000").append(" 000") +
                              " 000 000 000 000 000,00";  // 40 characters
    ASSERT_EQ(forty.size(), 40U);
    EXPECT_TRUE(AmountParser::clean(forty).has_value());
    EXPECT_TRUE(AmountParser::clean("EUR " + forty + " *").has_value());  // counted after marks and currency
    EXPECT_FALSE(AmountParser::clean("0" + forty).has_value());
}

// A number the decimal type cannot hold is no amount: never wrapped or rounded.
TEST(AmountParserTest, RefusesBodiesWithMoreDigitsThanTheDecimalHolds) {
    // Thirty-eight digits are the most that fit. The refused bodies have 39 or 40 characters,
    // within the length limit, so it is the digits that rule them out. Fraction digits count too,
    // as the body of a point and 39 ones shows.
    const std::string digits38(38, '9');
    ASSERT_TRUE(AmountParser::clean(digits38).has_value());
    EXPECT_FALSE(AmountParser::clean(digits38 + "9").has_value());
    EXPECT_FALSE(AmountParser::clean(std::string(40, '9')).has_value());
    EXPECT_FALSE(AmountParser::clean("." + std::string(39, '1')).has_value());
    EXPECT_FALSE(AmountParser::parse(std::string(40, '9')).has_value());
    EXPECT_FALSE(AmountParser::parse("9999999999999999.99").has_value());
    // In free text the long number is passed over as a whole; no shorter amount may be cut out of
    // its tail.
    EXPECT_TRUE(AmountParser::parseLoose("x " + std::string(39, '9') + ".99 y").empty());
}

// Dashes become "-", narrow and fixed spaces become " ", raised commas become "'", and the
// zero-width space disappears. White space is trimmed after the replacement, which is why the last
// three characters of the fifth case leave nothing behind.
TEST(AmountParserTest, StripMarksReplacesTypographicCharacters) {
    const std::tuple<std::string_view, std::string_view> cases[] = {
        {"  12.50\n", "12.50"},
        {"1.,50", "1,50"},
        {"\u2020 *\u22121\u2009234,56 \u2021", "-1 234,56"},
        {"1\u200B234\u20145", "1234-5"},
        {"1\u2018234\u02BC5", "1'234'5"},
        {"\u2012\uFE63\u2007\u2008\u200A", "--"},
        {"\u00A012\uFF0C50\u202F\n", "12,50"},
        {"EUR 1.,50", "EUR 1.,50"},  // the repair is for plain number text only
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(AmountParser::stripMarks(text), expected);
    }
}

// Text outside ASCII is stripped and its currency symbols taken out where it lies; random texts
// of marks, stand-ins, currency symbols and malformed bytes must come out as the character-by-
// character rules and the currency pattern give.
TEST(AmountParserTest, StripsAndCleansTextOutsideASCIIAsTheRulesDo) {
    // The rules: decode, trim the marks at both ends, replace the stand-ins, encode, trim.
    const auto reference = [](std::string_view text) {
        // Works on whole characters, so a mark of several bytes is compared as one value.
        std::u32string characters = platform::Unicode::decode(text);
        const auto isMark = [](char32_t c) {
            return c == U'*' || c == U'\u2020' || c == U'\u2021' || c == U' ';
        };
        while (!characters.empty() && isMark(characters.back())) characters.pop_back();
        // Only the plain space counts among the marks at this stage. In a no-break space followed
        // by "*5" the trimming stops at once, and the star stays after the space has been replaced
        // and trimmed; replacing first would give another result.
        std::size_t first = 0;
        while (first < characters.size() && isMark(characters[first])) ++first;
        std::u32string replaced;
        for (char32_t c : characters.substr(first)) {
            if (c == U'\u2212' || c == U'\u2013' || c == U'\u2014' || c == U'\u2012' || c == U'\uFE63' ||
                c == U'\uFF0D') {
                c = U'-';
            } else if (c == U'\u00A0' || c == U'\u202F' || c == U'\u2009' || c == U'\u2007' ||
                       c == U'\u2008' || c == U'\u200A') {
                c = U' ';
            } else if (c == U'\u2019' || c == U'\u02BC' || c == U'\u2018') {
                c = U'\'';
            } else if (c == U'\uFF0E') {
                c = U'.';
            } else if (c == U'\uFF0C') {
                c = U',';
            } else if (c == U'\u200B') {
                // Zero stands for "leave this character out". A zero character already in the text
                // is left out by the same test below.
                c = 0;
            }
            if (c != 0) replaced.push_back(c);
        }
        return std::string(platform::Unicode::trimSpaceOrLineBreak(platform::Unicode::encode(replaced)));
    };
    // Besides marks and currency symbols there are letters that belong to no amount, a stray byte
    // and the first two bytes of a three-byte character. The zero character needs its explicit
    // length, because a view made from the literal alone would end before it.
    static constexpr std::string_view pieces[] = {"1",      "234",      ",",
                                                  ".",      "-",        " ",
                                                  "*",      "\u2020",   "\u2021",
                                                  "\u2212", "\u00A0",   "\u202F",
                                                  "\u200B", "\u2019",   "\uFF0C",
                                                  "\u20AC", "\u00A3",   "\u00A2",
                                                  "\u20B9", "\u00E9",   "\u0142",
                                                  "\n",     "(",        ")",
                                                  "\xFF",   "\xE2\x80", std::string_view("\0", 1)};
    std::mt19937 random(151226);
    std::uniform_int_distribution<std::size_t> count(1, 9);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    std::size_t amounts = 0;
    for (int round = 0; round < 20'000; ++round) {
        std::string text;
        for (std::size_t n = count(random); n > 0; --n) text += pieces[pick(random)];
        // The text can hold malformed bytes and a zero character, so it is printed in escaped form
        // to keep the trace readable.
        SCOPED_TRACE(testing::PrintToString(text));
        // (ASCII text keeps its bytes as they are, as it always has.)
        if (!platform::Unicode::isASCII(text)) {
            EXPECT_EQ(AmountParser::stripMarks(text), reference(text));
        }
        // A currency code after the stripped text takes the pattern's way through the currency
        // step; it leaves only spaces at the end, which are trimmed.
        const std::string stripped = AmountParser::stripMarks(text);
        const auto cleaned = AmountParser::detail::cleanStripped(stripped);
        EXPECT_EQ(cleaned, AmountParser::detail::cleanStripped(stripped + " EUR"));
        amounts += cleaned ? 1 : 0;
    }
    EXPECT_GT(amounts, 500u);  // amounts were reached
}

// Whole numbers and dates are passed over, as "5 items" and "12/01" show. A space joins digits
// only if a group of three follows: "12 345,67" is one amount, but in "12 31.50" the 12 stands
// alone and is left out for want of a fraction.
TEST(AmountParserTest, ParseLooseFindsAmountsWithFractionsInFreeText) {
    const std::tuple<std::string_view, std::optional<std::string_view>, std::vector<std::string_view>>
        cases[] = {
            {"Balance 1.234,56 EUR 12/01", ",", {"1234.56"}},
            {"Total 5 items 12.00", {}, {"12.00"}},
            {"12 345,67", {}, {"12345.67"}},
            {"12 31.50", {}, {"31.50"}},
            {"Opening (1,234.56) closing 99.10 CR", {}, {"-1234.56", "99.10"}},
            {"no figures here", {}, {}},
            {"", {}, {}},
        };
    for (const auto& [text, separator, expected] : cases) {
        SCOPED_TRACE(text);
        const auto amounts = AmountParser::parseLoose(text, separator);
        // The sizes are asserted before the loop because it uses one index for both lists.
        ASSERT_EQ(amounts.size(), expected.size());
        for (std::size_t index = 0; index < amounts.size(); ++index) {
            EXPECT_EQ(amounts[index].value, dec(expected[index]));
            EXPECT_TRUE(amounts[index].hasFraction);
        }
    }
    const auto marked = AmountParser::parseLoose("Closing 99.10 CR");
    ASSERT_EQ(marked.size(), 1U);
    // The marker after a number belongs to it in free text as well, and it counts as an explicit
    // sign.
    EXPECT_EQ(marked[0].marker, AmountMarker::credit);
    EXPECT_TRUE(marked[0].explicitSign);
}

// The majority decides and samples without proof do not count. In the last list "12.50" votes for
// the point, "1.234.567" and "3,10" vote for the comma and "abc" does not vote, so the comma wins
// by two to one. A tie or a list without votes falls back to the point and says it is undecided.
TEST(AmountParserTest, InfersTheDecimalSeparatorFromVotes) {
    using Samples = std::vector<std::string>;
    using Inference = AmountParser::SeparatorInference;
    EXPECT_EQ(AmountParser::inferDecimalSeparator(Samples{"1,50", "2,75", "1.234"}),
              (Inference{.separator = ",", .decided = true}));
    EXPECT_EQ(AmountParser::inferDecimalSeparator(Samples{"1.234", "5.678"}),
              (Inference{.separator = ".", .decided = false}));
    EXPECT_EQ(AmountParser::inferDecimalSeparator(Samples{}),
              (Inference{.separator = ".", .decided = false}));
    EXPECT_EQ(AmountParser::inferDecimalSeparator(Samples{"1,50", "2.75"}),
              (Inference{.separator = ".", .decided = false}));
    EXPECT_EQ(AmountParser::inferDecimalSeparator(Samples{"12.50", "abc", "1.234.567", "3,10"}),
              (Inference{.separator = ",", .decided = true}));
}

// The flag demands a fraction. Without it a whole number passes up to seven digits, grouped or
// not: 1,234,567 does and 12,345,678 does not. This is stricter than parse, which reads nine bare
// digits.
TEST(AmountParserTest, LooksLikeAmountWantsAFractionOrAShortWholeNumber) {
    EXPECT_TRUE(AmountParser::looksLikeAmount("12.50", true));
    EXPECT_TRUE(AmountParser::looksLikeAmount("1234", false));
    EXPECT_FALSE(AmountParser::looksLikeAmount("1234", true));
    EXPECT_TRUE(AmountParser::looksLikeAmount("1,234,567", false));
    EXPECT_FALSE(AmountParser::looksLikeAmount("12,345,678", false));
    EXPECT_FALSE(AmountParser::looksLikeAmount("12345678", false));
    EXPECT_FALSE(AmountParser::looksLikeAmount("n/a", false));
}

// The names are matched by exact case when read back. An unknown one throws instead of becoming
// some default marker, which would change the direction of an amount.
TEST(AmountParserTest, MarkersAreCodedAsTheirRawValues) {
    EXPECT_EQ(nlohmann::json(AmountMarker::credit), "credit");
    EXPECT_EQ(nlohmann::json(AmountMarker::debit), "debit");
    EXPECT_EQ(nlohmann::json("debit").get<AmountMarker>(), AmountMarker::debit);
    EXPECT_THROW((void)nlohmann::json("Debit").get<AmountMarker>(), DecodingError);
}
}  // namespace
}  // namespace mirovan
