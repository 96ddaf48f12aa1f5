/*
 * Checks how TBPatterns recognises dates, amounts, header words, carried-forward lines and page
 * footers, first with tables of fixed texts and their expected answers. The last tests compare the
 * public functions with the pattern-only versions in TBPatterns::detail, which must agree on every
 * text tried. PatternText feeds that comparison with random texts: next cycles through three ways
 * of building one, and amountShape is the third. Both draw from the same generator, so the texts
 * depend on the seed and on the order of the draws.
 */
#include "engine/table/TBPatterns.h"

#include <algorithm>
#include <array>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/Unicode.h"

namespace mirovan {
namespace {
using ::testing::ElementsAre;

TEST(TBPatternsTest, MeasuresTheDateAtTheStart) {
    // Lengths count characters of the folded text. The date in "5. März 2024" takes 8 bytes in
    // UTF-8 but measures 7, so the result is no byte offset into the text passed in. Zero means
    // that no date stands at the start.
    const std::tuple<std::string_view, std::size_t> cases[] = {
        {"12.03.2024", 10},
        {"2024-03-12", 10},
        {"31.12.", 6},
        {"12/03", 5},
        {"12/03/2024", 10},
        {"12.03", 0},  // a full stop or a year must follow day and month
        {"12 marzo 2024", 8},
        {"12mar", 5},
        {"March 5", 7},
        {"Tuesday 5 March", 15},
        {"Mon, 12 Mar 2024", 11},  // the weekday counts; the year after a month name does not
        {"Monday", 0},
        {"mar", 0},
        {"1234", 0},
        {"", 0},
        {"12.03.2024 Coffee", 10},
        {"5. März 2024", 7},  // folded to "5. marz"
        {"1 août", 6},
        {"12/03/24,", 8},
        {"12/3.", 0},        // a slash date may not be followed by a full stop
        {"123.03.2024", 0},  // three day digits
        {"12 mars", 7},      // the longest month name is taken, not "mar"
        {"12 marsvin", 0},   // a month name must not run on into letters
        {"Dec. 31 Salary", 7},
        {"12th Feb", 8},  // an ordinal day, as the date parser reads it
        {"1st Mar 2022", 7},
        {"22nd FEB", 8},
        {"3rd Sept. Rent", 9},
        {"31st december", 13},
        {"1st floor", 0},  // ordinal text that names no month
        {"2nd Avenue Deli", 0},
        {"21st Mayfair", 0},
        {"2nd gen iPad", 0},  // the suffix is English: so must the month be
        {"4th out", 0},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TBPatterns::dateStartLength(text), expected);
    }
}

TEST(TBPatternsTest, TellsWhetherTheWholeTextIsADate) {
    EXPECT_TRUE(TBPatterns::isEntirelyDate("12.03.2024"));
    EXPECT_TRUE(TBPatterns::isEntirelyDate("Tuesday 5 March"));
    EXPECT_TRUE(TBPatterns::isEntirelyDate("12 MARZO"));
    EXPECT_FALSE(TBPatterns::isEntirelyDate("12.03.2024 Coffee"));
    // The date covers 11 of the 16 characters, since the year after a month name is not part of
    // it.
    EXPECT_FALSE(TBPatterns::isEntirelyDate("Mon, 12 Mar 2024"));
    // Empty text has a date length of 0, which equals its own length, so comparing the two would
    // not be enough to refuse it.
    EXPECT_FALSE(TBPatterns::isEntirelyDate(""));
}

TEST(TBPatternsTest, AcceptsMoneyCells) {
    // Each figure ends in a separator and two decimals. Thousands may stand ungrouped or be
    // grouped by comma, full stop, apostrophe or one of several spaces, while signs, brackets,
    // currencies and CR or DR markers may surround the figure.
    for (const std::string_view text : {
             "1,234.56",   "1.234,56",   "1 234,56",  "1\u00A0234,56", "1\u202F234,56", "1’234.56",
             "1'234.56",   "(1.234,56)", "-45.00 CR", "45.00 dr",      "45.00 Cr.",     "USD 10.00",
             "€1,234.56",  "100,00 kr",  "−12.50",    "12.50*",
             "1.234.,56",  // ".," counts as one comma
             "0,00",       "1234567.89", " 12.50\t",  "\u20136,00",    "\u20146,00",    "\u20126,00",
             "\uFE636,00", "\uFF0D6,00",  // the dashes of a minus
         }) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(TBPatterns::isMoneyCell(text));
    }
}

TEST(TBPatternsTest, RejectsTextThatIsNotOneMoneyValue) {
    // A trailing newline is not trimmed, although the trailing tab in the accepted list is. The
    // last case is grouped correctly but is 24 characters long, over the limit of 20.
    for (const std::string_view text : {
             "12.5",
             "1234",
             "12/03/24",
             "",
             "   ",
             "()",
             "12.345",
             "1,23,456.00",
             "12.50 EURO",
             "12.50kr",  // a currency code is removed only as a whole word
             "12.50\n",
             "123456789012345678901.00",  // longer than 20 characters
             "1 234 567 890 123 456,00",
         }) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(TBPatterns::isMoneyCell(text));
    }
}

// The local names of currencies written with letters, after or before a figure, as the codes are.
TEST(TBPatternsTest, AcceptsMoneyWithTheLocalNamesOfCurrencies) {
    for (const std::string_view text : {
             "-325,37 K\u010D",
             "-256,33 z\u0142",
             "6 419,43 z\u0142",
             "z\u0142 -256,33",
             "-1 325,37 Fr.",
             "-125 000,00 Ft",
             "5.210,00 lei",
             "-125 000,00 HUF",
             "RON 5.210,00",
             "6 419,43 PLN",
         }) {
        SCOPED_TRACE(text);
        EXPECT_TRUE(TBPatterns::isMoneyCell(text));
    }
    // A name counts only as a whole word: the first touches its figure, and the others run on by
    // one letter.
    for (const std::string_view text : {"12,50z\u0142", "12,50 Frs", "12,50 leis", "12,50 Ftx"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(TBPatterns::isMoneyCell(text));
    }
}

TEST(TBPatternsTest, FindsMoneyAtTheEndOfALine) {
    EXPECT_TRUE(TBPatterns::endsWithMoney("Total 1,234.56"));
    // A currency code or spaces may follow the figure, but another word, as in "4.50 Coffee", may
    // not.
    EXPECT_TRUE(TBPatterns::endsWithMoney("1,234.56 EUR"));
    EXPECT_TRUE(TBPatterns::endsWithMoney("Coffee  4.50  "));
    EXPECT_FALSE(TBPatterns::endsWithMoney("Page 2 of 3"));
    EXPECT_FALSE(TBPatterns::endsWithMoney("4.50 Coffee"));
    EXPECT_FALSE(TBPatterns::endsWithMoney(""));
    EXPECT_FALSE(TBPatterns::endsWithMoney("   "));
}

TEST(TBPatternsTest, MasksHeaderWords) {
    // The bits are 1 for date, 2 for description and 4 for money. They are combined with OR, so
    // two money words still give 4, while one word of each kind gives 7.
    const std::tuple<std::string_view, int> cases[] = {
        {"Date", 1},
        {"Description", 2},
        {"Amount", 4},
        {"Booking date", 1},
        {"Debit / Credit", 4},
        {"Libellé", 2},
        {"Date Description Amount", 7},
        {"Rate 2024", 0},
        {"", 0},
        {"Verwendungszweck", 2},
        {"Valutadato", 1},
        {"DEBITO", 4},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TBPatterns::headerWordMask(text), expected);
    }
}

TEST(TBPatternsTest, MasksPlainTextAsItsFoldedWords) {
    // Plain ASCII is read without folding: its mask must be the one of its folded words.
    const auto reference = [](std::string_view text) {
        int mask = 0;
        // Goes through the word sets directly, which gives a second way to the mask for the
        // plain-text reading to be held against.
        for (const std::string& folded : TBPatterns::foldedWords(text)) {
            if (TBPatterns::dateHeaderWords().contains(folded)) mask |= TBPatterns::dateHeaderBit;
            if (TBPatterns::descriptionHeaderWords().contains(folded))
                mask |= TBPatterns::descriptionHeaderBit;
            if (TBPatterns::moneyHeaderWords().contains(folded)) mask |= TBPatterns::moneyHeaderBit;
        }
        return mask;
    };
    const std::string_view texts[] = {
        "VALUE-date",
        "in/OUT",
        "Amount_due",
        "Debit123Credit",
        "balanceX",
        "DESCRIPTIONS",
        "  Memo  ",
        "betalingsinformatie",
        "Paid in 4.50",
        "Date\tText",
        "x",
        "Beløp Datum",
        "Transaktion Überweis",
        "Saldo€",
        "",
    };
    for (const std::string_view text : texts) {
        SCOPED_TRACE(text);
        EXPECT_EQ(TBPatterns::headerWordMask(text), reference(text));
    }
    // Fixed answers as well, since the comparison above would miss a mistake that both ways share.
    EXPECT_EQ(TBPatterns::headerWordMask("VALUE-date"), TBPatterns::dateHeaderBit);
    EXPECT_EQ(TBPatterns::headerWordMask("Paid in 4.50"), TBPatterns::moneyHeaderBit);
    EXPECT_EQ(TBPatterns::headerWordMask("Amount_due"), TBPatterns::moneyHeaderBit);
    EXPECT_EQ(TBPatterns::headerWordMask("Debit123Credit"), TBPatterns::moneyHeaderBit);
    // Only whole words count: the added letter makes this a different word, whereas the digits in
    // Debit123Credit separate two words.
    EXPECT_EQ(TBPatterns::headerWordMask("balanceX"), 0);
}

TEST(TBPatternsTest, FoldsWordsWithoutDigits) {
    EXPECT_THAT(TBPatterns::foldedWords("Value-date 2024"), ElementsAre("value", "date"));
    EXPECT_THAT(TBPatterns::foldedWords("Beschreibung/Über"), ElementsAre("beschreibung", "uber"));
    // Digits separate words as punctuation does and are dropped themselves.
    EXPECT_THAT(TBPatterns::foldedWords("abc123def"), ElementsAre("abc", "def"));
    EXPECT_THAT(TBPatterns::foldedWords(" 42 - "), ElementsAre());
}

TEST(TBPatternsTest, ListsEachMonthNameOnceLongestFirst) {
    const std::vector<std::string> words = [] {
        std::vector<std::string> list;
        const std::string& joined = TBPatterns::monthNames();
        std::size_t start = 0;
        // The loop has no condition of its own. It leaves through the break once it has added the
        // last name, the one with no '|' after it.
        for (std::size_t end = joined.find('|');; end = joined.find('|', start)) {
            list.push_back(joined.substr(start, end == std::string::npos ? std::string::npos : end - start));
            if (end == std::string::npos) break;
            start = end + 1;
        }
        return list;
    }();
    EXPECT_EQ(words.size(), 104u);
    EXPECT_EQ(std::set<std::string>(words.begin(), words.end()).size(), words.size());
    // An alternation tries its names from left to right, so mars has to stand before its prefix
    // mar. Names of equal length may come in any order.
    EXPECT_TRUE(std::is_sorted(
        words.begin(), words.end(), [](const auto& a, const auto& b) { return a.size() > b.size(); }));
}

TEST(TBPatternsTest, HoldsTheFixedWordSets) {
    // The sizes are pinned, so adding or losing a word has to be matched here.
    EXPECT_EQ(TBPatterns::dateHeaderWords().size(), 19u);
    EXPECT_EQ(TBPatterns::descriptionHeaderWords().size(), 39u);
    EXPECT_EQ(TBPatterns::moneyHeaderWords().size(), 62u);
}

TEST(TBPatternsTest, FindsCarriedForwardAndPageFooterLines) {
    EXPECT_TRUE(TBPatterns::carriedForwardRegex().contains("balance brought forward"));
    EXPECT_TRUE(TBPatterns::carriedForwardRegex().contains("saldo anterior 1.234,56"));
    EXPECT_TRUE(TBPatterns::carriedForwardRegex().contains("b/f 12.00"));
    EXPECT_FALSE(TBPatterns::carriedForwardRegex().contains("coffee shop"));
    EXPECT_TRUE(TBPatterns::pageFooterRegex().contains("page 2"));
    EXPECT_TRUE(TBPatterns::pageFooterRegex().contains("statement 2 of 3"));
    EXPECT_TRUE(TBPatterns::pageFooterRegex().contains("seite 1 von 4"));
    EXPECT_TRUE(TBPatterns::pageFooterRegex().contains("3/7"));
    EXPECT_FALSE(TBPatterns::pageFooterRegex().contains("pages of history"));
    // A bare 3/7 counts only as the whole line; before other text it could just as well be a date.
    EXPECT_FALSE(TBPatterns::pageFooterRegex().contains("3/7 coffee"));
}

TEST(TBPatternsTest, AnswersTheSameFromManyThreadsAtOnce) {
    // The patterns are built on first use; racing threads must all see them complete.
    std::array<std::size_t, 8> lengths{};
    // Each thread writes its own element, which needs no lock. In a std::vector<bool> neighbouring
    // elements may share a byte, and the writes would race.
    std::array<bool, 8> money{};
    std::vector<std::jthread> threads;
    for (std::size_t index = 0; index < lengths.size(); ++index) {
        // The index is captured by value because the loop goes on changing it while the threads
        // run.
        threads.emplace_back([&lengths, &money, index] {
            lengths[index] = TBPatterns::dateStartLength("12 marzo 2024");
            money[index] = TBPatterns::isMoneyCell("1 234,56");
        });
    }
    // Destroying a std::jthread joins it, so all results are written before the loop below reads
    // them.
    threads.clear();
    for (std::size_t index = 0; index < lengths.size(); ++index) {
        EXPECT_EQ(lengths[index], 8u);
        EXPECT_TRUE(money[index]);
    }
}
}  // namespace
}  // namespace mirovan

namespace mirovan {
namespace {
namespace Unicode = platform::Unicode;

/// Random text from pieces that the date and money patterns care about, some of them chosen
/// to sit on the edge of a pattern: month names and their prefixes, weekday names, every
/// separator, marker words in both cases, white space of several kinds.
class PatternText {
public:
    // One seed gives the same texts again with the same standard library. The results of the
    // distributions are left to the implementation, so another library may produce different ones.
    explicit PatternText(unsigned seed) : m_random(seed) {}

    std::string next() {
        // Built once and shared by all objects. The month names are appended from TBPatterns
        // itself, so a new name enters the random texts without a change here. The last two
        // literal pieces are not valid UTF-8 on their own, which brings malformed text into the
        // comparison.
        static const std::vector<std::string> pieces = [] {
            std::vector<std::string> list = {
                "0",
                "1",
                "2",
                "3",
                "5",
                "9",
                "12",
                "31",
                "123",
                "2024",
                "20240",
                ".",
                ",",
                "/",
                "-",
                "'",
                " ",
                "  ",
                "\t",
                "\n",
                "\v",
                "\r\n",
                "*",
                "$",
                "(",
                ")",
                "+",
                "_",
                ":",
                "x",
                "a",
                "e",
                "mon",
                "Tue",
                "thurs",
                "day",
                "wed",
                "sun",
                "CR",
                "dr",
                "Usd",
                "kr",
                "kr.",
                "nok",
                "eurx",
                "sept",
                "sep",
                "september",
                "mars",
                "mar",
                "jan",
                "Jan",
                "DEC",
                "maj",
                "set",
                "ag",
                "st",
                "nd",
                "rd",
                "TH",
                "\xC2\xA0",
                "\xE2\x80\xAF",
                "\xC3\xA9",
                "\xC3\xBC",
                "\xC5\xBF",
                "\xE2\x84\xAA",
                "\xEF\xAC\x86",
                "\xE2\x82\xAC",
                "\xC2\xA3",
                "\xD9\xA3",
                "\xF0\x9D\x9F\x8E",
                "\xE2\x80\x83",
                "\xFF",
                "\xC3",
            };
            for (const std::string_view month : TBPatterns::monthWords()) list.emplace_back(month);
            return list;
        }();
        // Every other text is built mostly from the pieces of amounts.
        static const std::vector<std::string> amountPieces = {
            "1",  "12",  "123", "1234", "00", "05",       "00",
            "05", ".",   ",",   "'",    " ",  ".,",       "$",
            "(",  ")",   "-",   "+",    "*",  "CR",       "cr.",
            "Kr", "usd", "_",   "x",    "\t", "\xC2\xA0", "\xE2\x82\xAC",
        };
        // Texts come in a cycle of three: round 1 mixes all pieces, round 2 only those of amounts,
        // and round 3 builds an amount shape. Free mixing seldom yields a complete amount, so
        // without the third kind few texts would reach the accepting side of the money pattern.
        if (++m_round % 3 == 0) return amountShape(amountPieces);
        const std::vector<std::string>& from = m_round % 3 == 1 ? pieces : amountPieces;
        // Both bounds are included: a text has 0 to 8 pieces, so the empty text comes up too, and
        // pick must stop at size - 1.
        std::uniform_int_distribution<std::size_t> count(0, 8);
        std::uniform_int_distribution<std::size_t> pick(0, from.size() - 1);
        std::string text;
        for (std::size_t n = count(m_random); n > 0; --n) text += from[pick(m_random)];
        return text;
    }

private:
    // A well-formed amount between markers, with one piece swapped for a random one half the time.
    std::string amountShape(const std::vector<std::string>& amountPieces) {
        // The parts stay separate until the swap near the end, which can then replace a whole
        // marker, separator or run of digits.
        std::vector<std::string> parts;
        const auto chance = [&](int percent) {
            // The draw is between 0 and 99, so chance(40) holds for the 40 values from 0 to 39.
            return std::uniform_int_distribution<int>(0, 99)(m_random) < percent;
        };
        const auto digits = [&](int count) {
            std::string run;
            for (int k = 0; k < count; ++k) run += static_cast<char>('0' + m_random() % 10);
            return run;
        };
        if (chance(40)) parts.push_back(amountPieces[m_random() % amountPieces.size()]);
        // One to four digits lead, then come none to two groups of three. Four digits can
        // therefore precede a group, as in 1234,567.89.
        parts.push_back(digits(1 + static_cast<int>(m_random() % 4)));
        for (auto groups = m_random() % 3; groups > 0; --groups) {
            // Each group draws its separator anew, so mixed ones such as 1.234'567 arise as well.
            parts.push_back(std::string(1, ".,' "[m_random() % 4]));
            parts.push_back(digits(3));
        }
        parts.push_back(chance(50) ? "." : ",");
        // Two decimals come up in about 87 of 100 texts: 80 directly, and a third of the remaining
        // 20.
        parts.push_back(digits(chance(80) ? 2 : 1 + static_cast<int>(m_random() % 3)));
        if (chance(40)) parts.push_back(amountPieces[m_random() % amountPieces.size()]);
        // The swap may hit any part. From "12", ",", "345", ".", "67" it can make 12CR345.67, a
        // near miss of an amount.
        if (chance(50)) parts[m_random() % parts.size()] = amountPieces[m_random() % amountPieces.size()];
        std::string text;
        for (const std::string& part : parts) text += part;
        return text;
    }

    // Every draw advances this state, so adding or moving one changes all the texts that follow.
    std::mt19937 m_random;
    int m_round = 0;
};

// Plain text that ends in three digits is turned away before it is read; the patterns agree.
TEST(TBPatternsTest, FindsNoMoneyInTextEndingInThreeDigits) {
    // An accepted figure ends in a separator and two decimals, so three digits at the end rule it
    // out, even where 12.50 stands in front as in "12.50 123".
    const std::string_view cases[] = {
        "01.01.2024",
        "12.50 123",
        "1,234.567",
        "12$345",
        "EUR 1.234",
        "cr 123",
        "(12.345",
        "12.50-100",
    };
    for (const std::string_view text : cases) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(TBPatterns::isMoneyCell(text));
        // Asks the patterns directly as well, to show that turning such text away early loses no
        // amount.
        EXPECT_FALSE(TBPatterns::detail::isMoneyCellByPatterns(text));
    }
}

// Plain ASCII text takes a hand-written way through the patterns; it must give the patterns'
// own answers.
TEST(TBPatternsTest, ReadsPlainTextExactlyAsThePatternsDo) {
    const std::string_view cases[] = {
        "12.03.2024",   "12/3.",      "12 jan.x",   "12 jan.",      "12jan",        "12 janx",
        "1 september5", "sept. 5",    "sep 123",    "mon, 12 mar",  "monday12 mar", "mon.,\t\t3/4",
        "1,234.56",     "1'234,56",   "12 345.67",  "CR 12.50",     "12.50cr",      "12.50 cr.",
        "usd12.50",     "(1,234.56)", "12.,50",     "1,234,567.89", "1234,567.89",  "12.5",
        "$ 12.50 $",    "_12.50",     "12.50_",     "1.234.567,00", "12 . 50",      "12,50 lei",
        "Ft 1 000,00",  "12,50 FR.",  "12,50 leu",  "huf 12,50",    "12th feb",     "1st mar.",
        "2nd  may",     "3rdjan",     "4th sept.x", "21st mars",    "12TH Dec",
    };
    const auto same = [](std::string_view text) {
        // The date patterns expect text that is already folded and in lower case, while
        // dateStartLength takes it raw. Both money functions take it raw.
        const std::string folded = Unicode::lowercased(Unicode::foldCaseAndDiacritics(text));
        // A failed ASSERT leaves only this lambda. The loops below go on with the next text, and
        // the failing one just misses its money check.
        ASSERT_EQ(TBPatterns::dateStartLength(text), TBPatterns::detail::dateStartLengthByPatterns(folded))
            << text;
        ASSERT_EQ(TBPatterns::isMoneyCell(text), TBPatterns::detail::isMoneyCellByPatterns(text)) << text;
    };
    for (const std::string_view text : cases) same(text);
    PatternText random(20261214);
    // With the cycle of three in next, 9000 rounds give 3000 texts of each kind.
    for (int round = 0; round < 9000; ++round) same(random.next());
}
}  // namespace
}  // namespace mirovan
