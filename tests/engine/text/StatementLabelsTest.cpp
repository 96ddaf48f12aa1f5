/*
 * Checks how statement lines are recognised as opening or closing balances, totals or page marks.
 * The tests follow the stages: mayHoldLabel glances at the raw line, TextFold::words folds it into
 * words, find returns the phrases among them as hits, and classify settles on one label or none.
 * extraWords counts what the phrases leave over. A random sweep ties the glance to find, since a
 * line the glance passes over must have no hit.
 */
#include "engine/text/StatementLabels.h"

#include <iterator>
#include <optional>
#include <ostream>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "engine/records/TextFold.h"

namespace mirovan::StatementLabels {
// Argument-dependent lookup finds this only in the namespace of LineLabel, so it stands outside
// the unnamed namespace that holds the tests.
void PrintTo(const LineLabel& label, std::ostream* out) {
    // The kind is used as an index, so the names must keep the order of the enumerators, and a new
    // kind needs a name here or the read runs past the array.
    constexpr const char* names[] = {"opening", "closing", "totals", "page"};
    *out << names[static_cast<int>(label.kind)] << " tier " << label.tier;
}
}  // namespace mirovan::StatementLabels

namespace mirovan {
namespace {
using StatementLabels::Hit;
using StatementLabels::LineLabel;
using Kind = LineLabel::Kind;

LineLabel opening(std::int64_t tier) { return {.kind = Kind::opening, .tier = tier}; }
LineLabel closing(std::int64_t tier) { return {.kind = Kind::closing, .tier = tier}; }
const LineLabel totals{.kind = Kind::totals};
const LineLabel page{.kind = Kind::page};

// Hits are counted in folded words, not characters, so start and count in the tests below are word
// positions.
std::vector<Hit> hitsOf(std::string_view text) { return StatementLabels::find(TextFold::words(text)); }

TEST(StatementLabelsTest, FindsOnePhraseWithItsSpan) {
    const auto hits = hitsOf("Opening Balance 1,234.56");
    // ASSERT rather than EXPECT, because hits[0] on an empty vector is undefined behaviour.
    ASSERT_EQ(hits.size(), 1U);
    EXPECT_EQ(hits[0], (Hit{.phrase = "opening balance", .tier = 0, .isOpen = true, .start = 0, .count = 2}));
}

TEST(StatementLabelsTest, KeepsOnlyOutermostHits) {
    auto hits = hitsOf("Balance brought forward");
    ASSERT_EQ(hits.size(), 1U);
    EXPECT_EQ(hits[0].phrase, "balance brought forward");

    // "overfort" and "overfort til neste" lie inside the four-word closing phrase.
    hits = hitsOf("Previous balance 100 overfort til neste side");
    ASSERT_EQ(hits.size(), 2U);
    EXPECT_EQ(hits[0].phrase, "previous balance");
    EXPECT_EQ(hits[1].phrase, "overfort til neste side");
    // Numbers take a position too: previous is 0, balance 1, 100 is 2 and overfort 3.
    EXPECT_EQ(hits[1].start, 3);
}

TEST(StatementLabelsTest, KeepsTheFirstListedPhraseOfOneSpanAndKind) {
    // "saldo overfort" stands twice in the tier-1 opening table.
    const auto hits = hitsOf("Saldo overfort 12,00");
    ASSERT_EQ(hits.size(), 1U);
    EXPECT_EQ(hits[0].phrase, "saldo overfort");
    EXPECT_TRUE(hits[0].isOpen);
}

TEST(StatementLabelsTest, AcceptsShortAbbreviationsOnlyNearTheStartOfShortLines) {
    EXPECT_EQ(hitsOf("BF 100.00").size(), 1U);
    EXPECT_EQ(hitsOf("x BF 100.00").size(), 1U);  // start 1, two content words
    EXPECT_TRUE(hitsOf("Transfer to BF account 12 3 4").empty());
    EXPECT_TRUE(hitsOf("x y BF").empty());  // start 2
    // The abbreviation stands first here, but the line has three content words, one more than the
    // accepted "x BF 100.00".
    EXPECT_TRUE(hitsOf("cf one two").empty());
}

TEST(StatementLabelsTest, RulesOutOnlyLinesWithoutALabel) {
    // Whatever a line says, a line that may be passed over has no label in its folded words.
    static constexpr std::string_view pieces[] = {
        "Opening", "BALANCE", "balance",    "brought", "forward",    "Saldo",    "Closing",  "b/f", "c/f",
        "new",     "Coffee",  "12.50",      "-4,50",   "2024-03-01", " ",        "  ",       "/",   ":",
        "Carried", "total",   "Kontostand", "\u00E9",  "Solde",      "previous", "statement"};
    std::mt19937 random(7);
    std::uniform_int_distribution<std::size_t> count(0, 7);
    std::uniform_int_distribution<std::size_t> pick(0, std::size(pieces) - 1);
    // Guards against an empty sweep: if mayHoldLabel answered true for everything, the loop would
    // skip every line and check nothing.
    std::size_t passedOver = 0;
    for (int round = 0; round < 5'000; ++round) {
        std::string line;
        // n counts down, and a space follows only the pieces with odd n, so neighbours are often
        // glued together. Three pieces "new", "12.50" and "total" give "new 12.50total ", which
        // tests labels that touch digits or punctuation.
        for (std::size_t n = count(random); n > 0; --n)
            line += std::string(pieces[pick(random)]) + (n % 2 ? " " : "");
        // True promises nothing, as the line may still turn out to have no label; only false can
        // be checked against find.
        if (StatementLabels::mayHoldLabel(line)) continue;
        ++passedOver;
        EXPECT_TRUE(StatementLabels::find(TextFold::words(line)).empty()) << line;
    }
    EXPECT_GT(passedOver, 500u);  // the sweep reached lines that are passed over
    EXPECT_FALSE(StatementLabels::mayHoldLabel("2024-03-02 CARD PAYMENT 3217 -4.50 995.50"));
    EXPECT_TRUE(StatementLabels::mayHoldLabel("Opening balance 1,000.00"));
}

// The glance judges a word by its first letter and length before looking it up, so first words of
// every length, in any case and glued to punctuation, must still pass it.
TEST(StatementLabelsTest, PassesLinesWhoseLabelBeginsWithAWordOfAnyShape) {
    static constexpr std::string_view labelled[] = {
        "B/F 12.00",
        "a reporter 5,00",
        "c f",
        "Da riportare 1.000,00",
        "(Balance brought forward) 12.00",
        "OVERFORT TIL NESTE SIDE",
        "12.00 Vorjahressaldo",
        "Endsaldo:1.000,00",
        "30.11.2024 Kontostand 1.000,00",
    };
    for (const std::string_view line : labelled) {
        EXPECT_TRUE(StatementLabels::mayHoldLabel(line)) << line;
        // Shows that the line really holds a label; without this, a true from the glance would say
        // little about the phrase.
        EXPECT_FALSE(StatementLabels::find(TextFold::words(line)).empty()) << line;
    }
    // Any line that is not ASCII passes, wherever its first other character stands.
    EXPECT_TRUE(StatementLabels::mayHoldLabel("Card payment Caf\u00E9"));
    EXPECT_TRUE(StatementLabels::mayHoldLabel("\u00C9picerie 12,00"));
    // Near misses in shape: "Balances" has eight letters where "balance" has seven, and the last
    // line begins with one very long word.
    static constexpr std::string_view unlabelled[] = {
        "",
        "Bank charges 1.50",  // "b" and "bank" share a first letter, not a length
        "Balances",
        "Closingbalance 12.00",
        "Salary ACME Ltd 1,000.00",
        "Balancebroughtforwardbutwrittenasonewordmuchlongerthansixtythreeletters 1.00",
    };
    for (const std::string_view line : unlabelled) EXPECT_FALSE(StatementLabels::mayHoldLabel(line)) << line;
}

TEST(StatementLabelsTest, ClassifiesLines) {
    // The rows with two labels fix the choice between them. Opening and closing balance are both
    // tier 0 and two words long, so opening wins in either order on the line. Totals are accepted
    // with nine content words and refused with ten, and a page word needs a number near it: "Page"
    // alone is no label.
    const std::tuple<std::string_view, std::optional<LineLabel>> cases[] = {
        {"Opening Balance 1,234.56", opening(0)},
        {"Balance brought forward", opening(1)},
        {"BF 100.00", opening(1)},
        {"Opening balance 10.00 Closing balance 20.00", opening(0)},
        {"Closing balance 20.00 Opening balance 10.00", opening(0)},   // opening beats closing
        {"Carried forward 5.00 Closing balance 20.00", closing(0)},    // lower tier wins
        {"Previous balance 100 overfort til neste side", closing(1)},  // longer phrase wins
        {"Nuevo saldo 1.234,56", closing(0)},
        {"Total money out 1,234.00", totals},
        {"Total", totals},
        {"Sub-total", totals},
        {"Gesamt EUR 100", totals},
        {"Total of all fees charged this period to your account", std::nullopt},  // 10 content words
        {"Total charges for this period to your account today", totals},          // 9 content words
        {"Page 2 of 5", page},
        {"Page", std::nullopt},
        {"Seite eins zwei drei vier fünf 3", std::nullopt},
        {"Continued on page 3", page},
        {"", std::nullopt},
        {"12.03.2024 1,234.56", std::nullopt},
        {"Coffee shop 4.50", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(StatementLabels::classify(text), expected);
    }
}

// Issue 78: cards name their opening balance as the balance of the last statement, and such a line
// was no label at all.
TEST(StatementLabelsTest, ReadsTheLastStatementsBalanceAsTheOpening) {
    const std::string_view lines[] = {
        "Balance from last statement $1,284.17",
        "Saldo der letzten Abrechnung 1.921,66",
        "Saldo letzte Abrechnung 1.921,66",
        "Saldo Vormonat 1.921,66",
        "Vormonatssaldo 1.921,66",
        "Saldo forrige faktura 1 921,66",
        "Saldo f\u00F6reg\u00E5ende faktura 1 921,66",
        "Saldo fra sidste opg\u00F8relse 1.921,66",
        "Saldo vorig overzicht 1.921,66",
        "Solde du relev\u00E9 pr\u00E9c\u00E9dent 1 921,66",
        "Saldo del extracto anterior 1.921,66",
        "Saldo estratto conto precedente 1.921,66",
        "Saldo do m\u00EAs anterior 1.921,66",
    };
    for (const std::string_view line : lines) {
        SCOPED_TRACE(line);
        EXPECT_EQ(StatementLabels::classify(line), opening(0));
        // classify could also succeed on a shorter phrase inside the line; a count of 0 shows that
        // the whole wording is covered.
        EXPECT_EQ(StatementLabels::extraWords(line), 0);
    }
}

TEST(StatementLabelsTest, CountsWordsNoPhraseExplains) {
    // Numbers are not counted, and a line without a phrase counts all its content words. "Page 2
    // of 5" leaves only "of", and "Opening balance for your savings account" leaves the four words
    // after the phrase.
    const std::tuple<std::string_view, std::int64_t> cases[] = {
        {"Opening Balance 1,234.56", 0},
        {"Balance carried forward to next page 3", 3},
        {"Total money out 1,234.00", 0},
        {"Page 2 of 5", 1},
        {"Opening balance for your savings account", 4},
        {"Coffee shop", 2},
        {"", 0},
        {"12 34.56", 0},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(StatementLabels::extraWords(text), expected);
    }
}

// One character that is not numeric makes a content word, as in 12a. Numeric characters outside
// ASCII count as numbers, so a test for 0 to 9 would not be enough.
TEST(StatementLabelsTest, TellsContentWordsFromNumbers) {
    EXPECT_TRUE(StatementLabels::isContentWord("page"));
    EXPECT_TRUE(StatementLabels::isContentWord("12a"));
    EXPECT_FALSE(StatementLabels::isContentWord("2024"));
    EXPECT_FALSE(StatementLabels::isContentWord("½"));
    EXPECT_FALSE(StatementLabels::isContentWord("٣"));  // Arabic-Indic three
}
}  // namespace
}  // namespace mirovan
