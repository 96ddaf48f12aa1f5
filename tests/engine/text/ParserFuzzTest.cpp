/*
 * Runs random and damaged text through AmountParser and DateParser and checks rules that must hold
 * whatever comes back. Random input has no expected value, so Fuzzer makes each text and
 * checkAmount and checkDate compare several readings of it with each other and with fixed limits.
 * The texts are also gathered in batches for the calls that judge many at once. A second test
 * feeds very long inputs whose answers are known.
 */
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "engine/text/AmountParser.h"
#include "engine/text/DateParser.h"
#include "platform/Clock.h"
#include "tests/support/Decimals.h"
#include "tests/support/RecordPrinters.h"

namespace mirovan {
namespace {
// Pieces that steer random text towards the parsers' corners: separators, signs, markers,
// currency, month names, times, typographic characters and malformed UTF-8.
constexpr std::string_view pieces[] = {
    "0",      "1",      "2",      "3",      "5",      "9",      "12",       "31",      "2024",   "69",
    ".",      ",",      " ",      "  ",     "'",      "-",      "+",        "(",       ")",      "/",
    "*",      ":",      "T",      "Z",      "CR",     "DR",     "cr.",      "$",       "US$",    "€",
    "USD",    "kr.",    "zł",     "Jan",    "März",   "1er",    "de",       "Monday",  "th",     "x",
    "\u2212", "\u2013", "\u00A0", "\u202F", "\u2009", "\u200B", "\u2019",   "\uFF0C",  "\uFF0E", "\u2020",
    "\u3000", "\n",     "\r\n",   "\t",     "\xFF",   "\xC3",   "\xE2\x82", "e\u0301", "\u0663", "\u00BD",
    "Kč",     "lei",    "Ft",     "KR",     "kR",     "A$",     "Cr",       "usd",     "DKK",    "\u0085",
    "\u2028", "\u00A2", "\v",     "_",
};

// Starting points for mutated: amounts and dates in several layouts, so that a few edits leave
// text that is almost readable.
constexpr std::string_view seeds[] = {
    "1,234.56",
    "1.234,56",
    "(1,234.56)",
    "-1 234,56 €",
    "1,234.56 DR",
    "CR -5.00",
    "12,34,567.89",
    "US$ 1,234.56",
    "Balance 12.00",
    "15/01/2024",
    "2024-01-15",
    "20240115",
    "15.01.",
    "15 January 2024",
    "1er janvier 2024",
    "15. März 2024",
    "15/01/2024 10:30:45.123 +01:00",
};

// One generator serves every choice, so the seed fixes the whole sequence, and adding or
// reordering a single draw changes all later texts. The standard leaves the algorithm of
// uniform_int_distribution open, so another standard library may give other texts for the same
// seed.
class Fuzzer {
public:
    explicit Fuzzer(std::uint32_t seed) : m_random(seed) {}

    std::string next() {
        std::string text = chance(2) ? randomText() : mutated(std::string(seeds[below(std::size(seeds))]));
        // Both sources can pass 200 bytes: 59 pieces of up to six bytes reach 354, and a 30-byte
        // seed doubled four times reaches 480. The new length is anything from 0 to 200, and the
        // cut may fall inside a UTF-8 character.
        if (text.size() > 200) text.resize(below(201));
        return text;
    }

private:
    // The result runs from 0 to bound - 1, so bound must be at least 1: with 0 the subtraction
    // wraps to the largest size_t.
    std::size_t below(std::size_t bound) {
        return std::uniform_int_distribution<std::size_t>(0, bound - 1)(m_random);
    }
    bool chance(std::size_t oneIn) { return below(oneIn) == 0; }

    std::string randomText() {
        std::string text;
        const std::size_t count = below(60);
        for (std::size_t index = 0; index < count; ++index) text += pieces[below(std::size(pieces))];
        return text;
    }

    std::string mutated(std::string text) {
        const std::size_t edits = 1 + below(4);
        for (std::size_t edit = 0; edit < edits; ++edit) {
            // The + 1 admits the position just past the end, which insert, erase and substr accept
            // without throwing. It also keeps the bound above 0 once an edit has emptied the text.
            const std::size_t at = below(text.size() + 1);
            switch (below(5)) {
                case 0: text.insert(at, pieces[below(std::size(pieces))]); break;
                case 1: text.erase(at, below(4)); break;
                case 2:
                    // The end position has no character to replace, so this edit then changes
                    // nothing.
                    if (at < text.size()) text[at] = static_cast<char>(below(256));
                    break;
                case 3: text.resize(at); break;  // may cut a character in half
                case 4: text += text.substr(at); break;
            }
        }
        return text;
    }

    std::mt19937 m_random;
};

void checkAmount(const std::string& text, std::optional<std::string_view> separator) {
    const auto parsed = AmountParser::parse(text, separator);
    const auto cleaned = AmountParser::clean(text);
    // The quick refusal never changes the answer.
    EXPECT_EQ(cleaned, AmountParser::detail::cleanStripped(AmountParser::stripMarks(text))) << text;
    if (cleaned) {
        EXPECT_FALSE(cleaned->body.empty()) << text;
        EXPECT_LE(cleaned->body.size(), AmountParser::maxCleanedCharacters) << text;
    }
    if (parsed) {
        // Whatever parse reads, clean must accept too. On failure ASSERT leaves checkAmount before
        // cleaned is dereferenced, and the test loop learns of it through HasFailure.
        ASSERT_TRUE(cleaned.has_value()) << text;
        // Zero carries no sign: a minus before 0.00 may mark cleaned as negative, but the value
        // must not be.
        EXPECT_EQ(parsed->value.isNegative(), cleaned->negative && !parsed->value.isZero()) << text;
        EXPECT_LE(parsed->value.scale(), 6) << text;
    }
    for (const ParsedAmount& amount : AmountParser::parseLoose(text, separator)) {
        EXPECT_TRUE(amount.hasFraction) << text;
        EXPECT_GT(amount.value.scale(), 0) << text;
    }
}

void checkDate(const std::string& text, DateOrder order) {
    if (const auto partial = DateParser::parsePartial(text, order)) {
        EXPECT_GE(partial->month, 1) << text;
        EXPECT_LE(partial->month, 12) << text;
        EXPECT_GE(partial->day, 1) << text;
        EXPECT_LE(partial->day, 31) << text;
        // Without a year only the ranges above are checked, because whether 29 February exists
        // depends on the year.
        if (partial->year) {
            EXPECT_TRUE(LocalDate::isValid(*partial->year, partial->month, partial->day)) << text;
        }
    }
    if (const auto date = DateParser::parse(text, order, 2023)) {
        EXPECT_TRUE(date->isValid()) << text;
    }
    (void)DateParser::looksLikeDate(text);
}

// Random and mutated text, up to 200 bytes, through both parsers: no crash, no hang, and
// whatever is read keeps the parsers' promises.
TEST(ParserFuzzTest, SurvivesRandomAndMutatedText) {
    const platform::FixedClock clock(770'472'000.0);
    const platform::ScopedClock scoped(clock);
    // Four separators and three orders have no common factor, so index % 4 and index % 3 meet in
    // all 12 pairs within every 12 texts.
    const std::optional<std::string_view> separators[] = {std::nullopt, ".", ",", "\u00B7"};
    constexpr DateOrder orders[] = {DateOrder::dmy, DateOrder::mdy, DateOrder::ymd};
    Fuzzer fuzzer(20250601);
    std::vector<std::string> batch;
    for (std::size_t index = 0; index < 100'000; ++index) {
        std::string text = fuzzer.next();
        checkAmount(text, separators[index % 4]);
        checkDate(text, orders[index % 3]);
        (void)AmountParser::stripMarks(text);
        // The move leaves text without dependable content, so it has to follow the checks that
        // read it.
        batch.push_back(std::move(text));
        if (batch.size() == 50) {
            (void)AmountParser::inferDecimalSeparator(batch);
            (void)DateParser::inferOrder(batch);
            batch.clear();
        }
        if (HasFailure()) break;
    }
}
std::string repeated(std::string_view piece, std::size_t count) {
    std::string text;
    text.reserve(piece.size() * count);
    for (std::size_t index = 0; index < count; ++index) text += piece;
    return text;
}

// A megabyte of one cell or line is read once over, never character by character again.
TEST(ParserFuzzTest, ReadsMegabyteInputsInOnePass) {
    // The expectations look at results only. A scan that started over at each of the 2^20
    // characters would need about 10^12 steps, so it would show as a test that hardly ends.
    constexpr std::size_t megabyte = 1 << 20;
    const std::string padding(megabyte, ' ');
    EXPECT_FALSE(AmountParser::parse(std::string(megabyte, '1')).has_value());
    EXPECT_EQ(AmountParser::value(padding + "5.00" + padding), dec("5.00"));
    EXPECT_EQ(AmountParser::value("EUR" + padding + "5.00"), dec("5.00"));
    EXPECT_FALSE(AmountParser::clean(repeated("CR ", megabyte / 3) + "5").has_value());
    // The copies join without a space, giving 5 DR5 DR5 DR and so on.
    EXPECT_FALSE(AmountParser::clean(repeated("5 DR", megabyte / 4)).has_value());
    EXPECT_TRUE(AmountParser::parseLoose(repeated("CR ", megabyte / 3)).empty());
    EXPECT_EQ(AmountParser::parseLoose(repeated("x 1.50 ", 20'000)).size(), 20'000U);
    EXPECT_FALSE(DateParser::parsePartial(std::string(megabyte, '1'), DateOrder::dmy).has_value());
    EXPECT_FALSE(DateParser::parsePartial(repeated("15 Jan ", megabyte / 7), DateOrder::dmy).has_value());
    EXPECT_TRUE(DateParser::looksLikeDate(padding + "15/01/2024" + padding));
    // 15 is no month, so the date behind the padding cannot be read month first.
    const std::vector<std::string> samples = {repeated("1/", megabyte / 2), padding + "15/01/2024"};
    EXPECT_EQ(DateParser::inferOrder(samples), (DateParser::OrderInference{DateOrder::dmy, false}));
}
}  // namespace
}  // namespace mirovan
