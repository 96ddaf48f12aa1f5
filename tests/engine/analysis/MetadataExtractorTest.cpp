/*
 * Checks how bank, account, currency, statement period and balances are read from a statement's
 * text lines and table rows. Small helpers turn the ISO dates, decimal strings and cell lists of
 * the case tables into engine types, and loops run the cases under a scoped trace that names the
 * failing one. The earlier tests mostly call single steps of the extractor directly, while later
 * ones go through extract, where the steps compete for the same lines and table columns. Two
 * searches are also compared with plain regex runs over hand-picked and random text. The tests
 * share no mutable state, so their order does not matter.
 */
#include "engine/analysis/MetadataExtractor.h"

#include <algorithm>
#include <array>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "platform/Regex.h"
#include "tests/support/Decimals.h"
#include "tests/support/RecordPrinters.h"

namespace mirovan {
namespace {
using platform::Decimal;
using Lines = std::vector<std::string>;

// Carries an absent expectation through as nullopt, so a case that lists no balance demands that
// none is found instead of skipping the comparison.
std::optional<Decimal> optionalDec(std::optional<std::string_view> text) {
    if (!text) return std::nullopt;
    return dec(*text);
}

// Reads fixed positions of a yyyy-mm-dd text: four characters from 0, two from 5 and two from 8,
// so 2024-01-31 becomes 2024, 1 and 31. The separators are not checked, and std::stoll throws
// where no number starts, so the text has to be well formed. An absent text stays absent, which
// lets a case demand that no date is found.
std::optional<LocalDate> date(std::optional<std::string_view> iso) {
    if (!iso) return std::nullopt;
    const std::string text(*iso);
    return LocalDate{.year = std::stoll(text.substr(0, 4)),
                     .month = std::stoll(text.substr(5, 2)),
                     .day = std::stoll(text.substr(8, 2))};
}

/// Text made of pieces that sit at the edges of the date and currency-code patterns: digits,
/// separators, capitals, month names, non-ASCII letters and spaces, and malformed UTF-8.
std::string randomText(std::mt19937& random) {
    // The length has to follow the list: a larger number would quietly add empty pieces, and a
    // smaller one does not compile. The space is listed twice and is therefore drawn twice as
    // often as a piece listed once. The lone bytes C3 and A9 are malformed by themselves but form
    // a valid é when they are drawn one after the other.
    static constexpr std::array<std::string_view, 40> pieces{
        "0",      "1",      "2",   "3",         "9",      "12",     "31",     "2024", " ",
        " ",      ".",      "/",   "-",         ",",      "\u00A0", "\u202F", "A",    "E",
        "U",      "R",      "D",   "S",         "x",      "z",      "EUR",    "USD",  "eur",
        "st",     "de ",    "Jan", "M\u00E4rz", "\u00C9", "\u00E9", "\xC3",   "\xA9", "\xF0\x9F\x98\x80",
        "\u0663", "\u2013", "(",   "Saldo ",
    };
    // Both bounds of uniform_int_distribution are inclusive. A text thus has 0 to 14 pieces and
    // may be empty, and the index below has to stop at size minus one to stay inside the array.
    std::uniform_int_distribution<std::size_t> count(0, 14);
    std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
    std::string text;
    // The count is drawn once, in the loop's initializer. Moving the draw into the condition would
    // take a new number on each pass and change every text that follows.
    for (std::size_t n = count(random); n > 0; --n) text += pieces[pick(random)];
    return text;
}

// Fills only the text of each row and leaves the cells as they are by default. This suits tests
// that pass no columns; those that depend on a column build their rows from cells instead.
std::vector<TableRow> tableRows(const Lines& texts) {
    std::vector<TableRow> rows;
    for (const std::string& text : texts) {
        TableRow row;
        row.text = text;
        rows.push_back(row);
    }
    return rows;
}

// Date candidates and the statement period.

TEST(MetadataExtractorTest, FindsDateCandidatesWithoutOverlaps) {
    // The dash is both a date separator and a range sign, so 01.01.2024-31.01.2024 has to split
    // into two dates and not run on. Day-first and month-first names, the French ordinal 1er and a
    // two-digit year are covered, and the price 12.50 has too few number groups to count as a
    // date.
    const std::tuple<std::string_view, Lines> cases[] = {
        {"Statement period 01.01.2024 - 31.01.2024", {"01.01.2024", "31.01.2024"}},
        {"01.01.2024-31.01.2024", {"01.01.2024", "31.01.2024"}},
        {"From 31 January 2024 to 1 January 2024", {"31 January 2024", "1 January 2024"}},
        {"Jan 5, 2024 through Feb 4, 2024", {"Jan 5, 2024", "Feb 4, 2024"}},
        {"Le 1er janvier 2024", {"1er janvier 2024"}},
        {"2024-01-31 and 31/01/24", {"2024-01-31", "31/01/24"}},
        {"No dates here 12.50", {}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(MetadataExtractor::dateCandidates(text), expected);
    }
}

// The date search skips its patterns on text that cannot match them; the result must be the
// patterns' own.
TEST(MetadataExtractorTest, FindsTheDateCandidatesThePatternsFind) {
    // The order of the patterns is part of the expected result, because it decides between matches
    // that start at the same place. The first takes purely numeric dates, the second a day before
    // a month name, as in 5. März 2024, and the third a month name before the day, as in Jan 5,
    // 2024. Being static, they are compiled once.
    static const std::array<platform::Regex, 3> patterns{
        platform::Regex(R"(\b\d{4}[-/.]\d{1,2}[-/.]\d{1,2}\b|\b\d{1,2}[-/. ]\d{1,2}[-/. ]\d{2,4}\b)"),
        platform::Regex(
            R"(\b\d{1,2}(?:st|nd|rd|th|er|\.)?\s*(?:de\s+)?[\p{L}]{3,12}\.?,?\s*(?:de\s+)?\d{4}\b)"),
        platform::Regex(R"(\b[\p{L}]{3,9}\.?\s+\d{1,2}(?:st|nd|rd|th)?,?\s+\d{4}\b)"),
    };
    // Builds the expected answer in three steps: collect the matches of each pattern, order them
    // by position, then walk from left to right and drop those that overlap a match already kept.
    // It uses no shortcuts, so a difference from the extractor points at the latter's skipping or
    // merging.
    const auto reference = [&](std::string_view text) {
        // (position, length) in UTF-16 units, and the text; of one position the earlier pattern first.
        std::vector<std::tuple<std::size_t, std::size_t, std::string>> notes;
        for (const platform::Regex& pattern : patterns) {
            for (const auto& match : pattern.allMatches(text)) {
                const auto& range = match.groups[0];
                // Position and length are both in UTF-16 units, so their sum can be compared with
                // later positions. The matched text is stored as an own string, since its byte
                // length can differ from that UTF-16 length.
                notes.emplace_back(range.utf16Location, range.utf16Length, std::string(match.group(text, 0)));
            }
        }
        // The sort compares the position alone and has to be stable: matches with equal positions
        // then stay in the order in which the patterns were run. With std::sort their order would
        // be unspecified, and the overlap pass below could keep the wrong one.
        std::stable_sort(notes.begin(), notes.end(), [](const auto& a, const auto& b) {
            return std::get<0>(a) < std::get<0>(b);
        });
        Lines kept;
        std::size_t keptEnd = 0;
        for (const auto& [position, length, matched] : notes) {
            // A match that begins exactly where the last kept one ends does not overlap it. After
            // a match at 0 with length 10, one at 6 is dropped and one at 10 is kept. A dropped
            // match leaves keptEnd alone, so it cannot push out a later one.
            if (!kept.empty() && position < keptEnd) continue;
            keptEnd = position + length;
            kept.push_back(matched);
        }
        return kept;
    };
    // Fixed texts at the edges of the patterns come before the random ones: too few numbers,
    // missing spaces, non-ASCII digits and letters, a broken byte before a date. That last text is
    // written as two adjacent literals, which the compiler joins, because a hex escape would
    // otherwise also swallow the digits 12 that follow it.
    Lines texts{"",
                "2024",
                "1 2 3",
                "31 12 24",
                "Jan 5, 2024",
                "5. M\u00E4rz 2024",
                "12.2024",
                "a.2024",
                "x,2024",
                "Mar.,2024",
                "\u0663\u0661/\u0660\u0661/2024",
                "1st de enero de 2024",
                "2024-1-2 3/4/2024",
                "\xC3"
                "12.01.2024",
                "\u00C9t\u00E9 2024"};
    // The fixed seed makes the generator's number sequence the same on each run. The distributions
    // may map it differently in another standard library, so a failing text is better copied from
    // the trace than rebuilt from the seed.
    std::mt19937 random(20240131);
    for (int round = 0; round < 3000; ++round) texts.push_back(randomText(random));
    for (const std::string& text : texts) {
        // The texts may hold malformed UTF-8 and unusual spaces, so the trace shows them in
        // GoogleTest's escaped form, in which such bytes stay visible.
        SCOPED_TRACE(::testing::PrintToString(text));
        // The assertion ends the test at the first difference; with an expectation, one mistake
        // could be reported for thousands of texts.
        ASSERT_EQ(MetadataExtractor::dateCandidates(text), reference(text));
    }
}

// A range beats a single date even when the single date stands on an earlier line, and among
// several ranges or several single dates the first line wins. A single date fills only the end and
// leaves the start empty. Within a range the dates are put in order: of 15.01., 01.01. and 31.01.
// the earliest and the latest are taken. The years 1899 and 2201 lie outside the accepted span.
TEST(MetadataExtractorTest, ReadsTheStatementPeriod) {
    const struct {
        Lines lines;
        // The caller's date order, passed on unchanged; empty braces in a case mean that no order
        // is given.
        std::optional<DateOrder> order;
        std::optional<std::string_view> start;
        std::optional<std::string_view> end;
    } cases[] = {
        {{"Statement period 01.01.2024 - 31.01.2024"}, {}, "2024-01-01", "2024-01-31"},
        {{"01.01.2024 \u2013 31.01.2024"}, {}, "2024-01-01", "2024-01-31"},
        {{"01.01.2024-31.01.2024"}, {}, {}, {}},  // no label, no connector
        {{"From 31 January 2024 to 1 January 2024"}, {}, "2024-01-01", "2024-01-31"},
        {{"Period: 31.02.2024 to 15.03.2024"}, {}, {}, {}},  // one real date left, no single-date phrase
        {{"Statement date: 31 January 2024"}, {}, {}, "2024-01-31"},
        {{"Statement date: 31 January 2024", "Period 01.01.2024 - 31.01.2024"},
         {},
         "2024-01-01",
         "2024-01-31"},
        {{"Statement date: 31 January 2024", "As of 29.02.2024"}, {}, {}, "2024-01-31"},
        {{"Kontoutskrift dato 31.01.2024"}, {}, {}, "2024-01-31"},
        {{"Dato 31.01.2024"}, {}, {}, {}},
        {{"Period 01.01.2024 - 31.01.2024", "Period 01.02.2024 - 29.02.2024"},
         {},
         "2024-01-01",
         "2024-01-31"},
        {{"Statement 15.01.2024 01.01.2024 31.01.2024"}, {}, "2024-01-01", "2024-01-31"},
        {{"Jan 5, 2024 through Feb 4, 2024"}, {}, "2024-01-05", "2024-02-04"},
        {{"Statement date 31.01.1899"}, {}, {}, {}},
        {{"Statement date 31.01.2201"}, {}, {}, {}},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.lines.front());
        const MetadataExtractor::Period period = MetadataExtractor::period(testCase.lines, testCase.order);
        // Both ends are compared in each case, so a period of which only half is found, or half
        // too much, fails as well.
        EXPECT_EQ(period.start, date(testCase.start));
        EXPECT_EQ(period.end, date(testCase.end));
    }
}

TEST(MetadataExtractorTest, GivenDateOrderOnlySettlesAmbiguousDates) {
    // 25/12/2023 proves day-first; the given order cannot override it.
    const Lines dayFirst{"Printed 25/12/2023", "As of 05/03/2024"};
    // 25 cannot be a month, so the first line settles the order for the whole statement, and
    // 05/03/2024 is 5 March although month-first was passed in.
    EXPECT_EQ(MetadataExtractor::period(dayFirst, DateOrder::mdy).end, date("2024-03-05"));

    const Lines ambiguous{"Printed 01/02/2024", "As of 05/03/2024"};
    // Here 01/02 and 05/03 can be read either way, so the argument decides and 05/03/2024 becomes
    // 3 May. The next check passes no order, and the same text falls back to day-first, 5 March.
    EXPECT_EQ(MetadataExtractor::period(ambiguous, DateOrder::mdy).end, date("2024-05-03"));
    EXPECT_EQ(MetadataExtractor::period(ambiguous, std::nullopt).end, date("2024-03-05"));
}

// Opening and closing balances.

struct BalanceCase {
    const char* name;
    // Lines around the table, kept apart from the rows because the two are not equal: a bare
    // balance word counts as a summary here but not in a row.
    Lines otherLines;
    Lines rows;
    // The expected amount as a plain decimal with a point, whatever notation the statement uses.
    // Without a value, the case demands that no balance is found.
    std::optional<std::string_view> opening;
    std::optional<std::string_view> closing;
    std::optional<DateOrder> order = std::nullopt;
    // The row member counts from zero within the rows of the same case, so adding a row in front
    // of the others means renumbering these entries.
    std::vector<MetadataExtractor::RowBalance> rowBalances{};  // as the layout's balance column reads them
};

// Runs one case and compares both balances, also when only one is expected, so an amount that
// lands on the wrong side is noticed. The scoped trace adds the case's name to a failure, which
// would otherwise point only at this helper.
void expectBalances(const BalanceCase& testCase) {
    SCOPED_TRACE(testCase.name);
    const MetadataExtractor::Balances found =
        MetadataExtractor::balances(testCase.otherLines, testCase.rows, testCase.order, testCase.rowBalances);
    EXPECT_EQ(found.opening, optionalDec(testCase.opening));
    EXPECT_EQ(found.closing, optionalDec(testCase.closing));
}

TEST(MetadataExtractorTest, ReadsLabelledBalances) {
    // Amounts are paired with labels by position and only when the counts agree. Four amounts
    // under opening, money in, money out and closing give 1,000.00 and 1,300.00, while two labels
    // with one amount give nothing. A line below the label serves as its value line only if it
    // holds amounts and currency marks; Paid to John 12.00 does not. An exact opening label
    // outranks a brought-forward line, even one that stands earlier.
    const BalanceCase cases[] = {
        {"labels in other lines and rows",
         {"Acme Bank", "Opening balance 1,000.00", "Account 12345678"},
         {"03.01.2024 Coffee -4.50", "Closing balance 1,300.00"},
         "1000.00",
         "1300.00"},
        {"label line, amount on the next line", {"Opening balance", "1,000.00 EUR"}, {}, "1000.00", {}},
        {"the amount and its local name on the next line",
         {"Opening balance", "1 000,00 z\u0142"},
         {},
         "1000.00",
         {}},
        {"amounts and local names on the next line",
         {"Opening balance Closing balance", "1 000,00 K\u010D 1 250,00 K\u010D"},
         {},
         "1000.00",
         "1250.00"},
        {"next line with other words is no value line",
         {"Opening balance", "Paid to John 12.00"},
         {},
         {},
         {}},
        {"tier 0 beats an earlier tier 1",
         {},
         {"Balance brought forward 900.00", "05.01.2024 Rent -100.00", "Opening balance 1,000.00"},
         "1000.00",
         {}},
        {"the later closing label wins",
         {"Closing balance 1,250.00"},
         {"Closing balance 1,300.00"},
         {},
         "1300.00"},
        {"two labels, two amounts",
         {"Opening balance 1,000.00 Closing balance 1,300.00"},
         {},
         "1000.00",
         "1300.00"},
        {"two labels, one amount", {"Opening balance 1,000.00 Closing balance"}, {}, {}, {}},
        {"one label takes the last amount", {"Opening balance 1,000.00 12.00 900.00"}, {}, "900.00", {}},
        {"label columns with flow columns between them",
         {"Opening balance Money in Money out Closing balance", "1,000.00 500.00 200.00 1,300.00"},
         {},
         "1000.00",
         "1300.00"},
        {"decimal comma of the statement",
         {"Saldo anterior 1.234,56", "Saldo final 2.000,00", "Compra 1.000,50"},
         {},
         "1234.56",
         "2000.00"},
        // «1,234» reads only with the statement's separator: a decimal comma shown elsewhere makes
        // it 1.234; a decimal point, or no vote at all, leaves it a whole number and no balance.
        {"the statement's comma decides a lone three-digit fraction",
         {"Opening balance 1,234", "Fee 12,50"},
         {"Closing balance 2,000", "1,5"},
         "1.234",
         "2.000"},
        {"the statement's point keeps it whole", {"Opening balance 1,234", "Fee 12.50"}, {}, {}, {}},
        {"no vote keeps it whole", {"Opening balance 1,234", "Closing balance 2,000"}, {}, {}, {}},
    };
    for (const BalanceCase& testCase : cases) expectBalances(testCase);
}

// A summary strip headed "Balance" over the card's 2,388.12 gave no closing balance: a balance word
// alone over a figure, printed once around the table, is the statement's balance.
TEST(MetadataExtractorTest, ReadsABalanceWordAloneAsTheClosingOfAStatementThatNamesNone) {
    // The bare word is a last resort. It is used only when no closing label exists, when it occurs
    // once, when it stands outside the table rows and when no other word belongs to it. With
    // Balance 1,000.00 and Balance 1,200.00 both present, neither is chosen. An opening label,
    // such as Previous balance, does not prevent its use.
    const BalanceCase cases[] = {
        {"a strip's balance",
         {"Statement date 14 Nov 2025", "Credit limit 10,000.00", "Balance 2,388.12"},
         {"Previous balance 2,314.55"},
         "2314.55",
         "2388.12"},
        {"in another language, with a currency", {"Solde 3 517,97 EUR"}, {}, {}, "3517.97"},
        {"a label names the closing", {"Balance 2,388.12"}, {"Closing balance 2,400.00"}, {}, "2400.00"},
        {"carried over on every page", {"Balance 1,000.00", "Balance 1,200.00"}, {}, {}, {}},
        {"a row is no summary", {}, {"Balance 1,200.00"}, {}, {}},
        {"other words beside it", {"Available balance 1,200.00", "Balance transfer fee 12.00"}, {}, {}, {}},
    };
    for (const BalanceCase& testCase : cases) expectBalances(testCase);
}

// Issue 58: a card's summary line printed a second figure after its balance, and the balance took
// that figure instead of its own.
TEST(MetadataExtractorTest, ALabelTakesTheAmountThatBelongsToIt) {
    // What follows the first amount decides. In Previous Balance $1,284.17 Minimum Payment Due
    // $35.00 other words come before the second figure, so the label keeps 1284.17. In Opening
    // balance 1,000.00 EUR 900.00 EUR only units stand between, so the line is one run and its
    // last amount, 900.00, is taken. When no amount follows the label, the last one before it
    // counts.
    const BalanceCase cases[] = {
        {"a second figure after the opening balance",
         {"Previous Balance  $1,284.17      Minimum Payment Due $35.00"},
         {},
         "1284.17",
         {}},
        {"a second figure after the closing balance",
         {"New Balance $1,320.45      Credit Limit $5,000.00"},
         {},
         {},
         "1320.45"},
        {"German", {"Neuer Saldo 1.320,45 EUR      Verf\u00FCgbarer Betrag 3.679,55 EUR"}, {}, {}, "1320.45"},
        {"French",
         {"Nouveau solde 1\u00A0320,45 \u20AC      Montant disponible 3\u00A0679,55 \u20AC"},
         {},
         {},
         "1320.45"},
        {"words between the label and its amount",
         {"Previous balance as of 02/15 $1,284.17 Payments $200.00"},
         {},
         "1284.17",
         {}},
        // Nothing but amounts after the label's own amount: the last of the line, as before.
        {"amounts and their units only", {"Opening balance 1,000.00 EUR 900.00 EUR"}, {}, "900.00", {}},
        {"no amount after the label", {"12.00 1,000.00 Closing balance"}, {}, {}, "1000.00"},
        {"an amount before the label and one after it",
         {"12.00 Closing balance 1,300.00 CR"},
         {},
         {},
         "1300.00"},
    };
    for (const BalanceCase& testCase : cases) expectBalances(testCase);
}

// Issue 69: a text column after a balance row's amounts ended the label's run of amounts one
// amount too early, and the statement opened and closed at 0.00.
TEST(MetadataExtractorTest, ALabelTakesTheLastAmountOfTheRunAfterIt) {
    // A run of amounts may contain currency units and ends at the first other word, and its last
    // amount is the balance: 0.00 1000.00 Transfer gives 1000.00. In 0.00 TFR 1000.00 the word
    // cuts the run after 0.00, so the text alone would give 0.00; these cases also pass the value
    // from the balance column, which takes precedence. A second balance phrase in a note after the
    // amount does not take the amount away from the row's own label.
    const BalanceCase cases[] = {
        {"amount, balance and a category",
         {},
         {"2024-03-01 Opening balance 0.00 1000.00 Transfer",
          "2024-03-31 Closing balance 0.00 1095.50 Transfer"},
         "1000.00",
         "1095.50"},
        {"debit, credit, balance and a code",
         {},
         {"2024-03-01 Balance brought forward 0.00 0.00 1000.00 BF",
          "2024-03-31 Balance carried forward 0.00 0.00 1095.50 CF"},
         "1000.00",
         "1095.50"},
        {"units inside the run", {"Opening balance 0.00 EUR 1,000.00 EUR Transfer"}, {}, "1000.00", {}},
        {"a card's summary line",
         {"Previous Balance  $1,284.17      Minimum Payment Due $35.00"},
         {},
         "1284.17",
         {}},
        // Issue 78: a text column between the amounts and the balance ended the run at the amount;
        // the balance column holds the balance.
        {"amount, a type and the balance column",
         {},
         {"2024-03-01 Opening balance 0.00 TFR 1000.00", "2024-03-31 Closing balance 0.00 TFR 1095.50"},
         "1000.00",
         "1095.50",
         {},
         {{.row = 0, .value = dec("1000.00")}, {.row = 1, .value = dec("1095.50")}}},
        {"debit, credit, a reference and the balance column",
         {},
         {"01.03.2024 Saldovortrag 0,00 0,00 BF 1000,00", "31.03.2024 Endsaldo 0,00 0,00 CF 1095,50"},
         "1000.00",
         "1095.50",
         {},
         {{.row = 0, .value = dec("1000.00")}, {.row = 1, .value = dec("1095.50")}}},
        // Issue 78: a note after a balance row's amount holding a balance phrase of its own left the
        // row's label without an amount; the row's own label decides.
        {"a note naming a balance after the row's balance",
         {},
         {"Opening balance 1.000,00 EUR carried forward from February",
          "03.03.2025 Coffee shop -4,50 EUR",
          "Closing balance 1.234,56 EUR brought forward to April"},
         "1000.00",
         "1234.56"},
        {"a German note with a number",
         {},
         {"Anfangssaldo 1.000,00 EUR \u00DCbertrag 99 aus Februar", "03.03.2025 Kaffee -4,50 EUR"},
         "1000.00",
         {}},
        {"two labels and one amount outside the table",
         {"Opening balance 1,000.00 Closing balance"},
         {},
         {},
         {}},
    };
    for (const BalanceCase& testCase : cases) expectBalances(testCase);
}

TEST(MetadataExtractorTest, ReadsBalancesOnDates) {
    // The earlier date gives the opening and the later one the closing balance, wherever the lines
    // stand. A lone Kontostand line is the closing balance, a lone Saldo line gives nothing, and
    // two lines with the same date cannot be ordered. Without years, 30.11. comes before 28.02.
    // because the span crosses the new year. The payment of 12/25/2023 proves month-first, so
    // 01/02/2024 is 2 January and its 150.00 opens; with day-first given, the same two lines swap.
    const BalanceCase cases[] = {
        {"two Kontostand lines",
         {"Kontostand am 31.12.2023 1.234,56", "Kontostand am 31.01.2024 2.345,67"},
         {},
         "1234.56",
         "2345.67"},
        {"dates order the lines, not their position",
         {"Kontostand am 31.01.2024 2.345,67"},
         {"Kontostand am 31.12.2023 1.234,56"},
         "1234.56",
         "2345.67"},
        {"one Kontostand line is the closing balance",
         {"Kontostand am 31.01.2024 2.345,67"},
         {},
         {},
         "2345.67"},
        {"one other dated line gives nothing", {"Saldo per 31.01.2024 2.345,67"}, {}, {}, {}},
        {"two dated lines with one date",
         {"Balance on 31.01.2024 10.00", "Balance on 31.01.2024 20.00"},
         {},
         {},
         {}},
        {"short dates across the new year",
         {"Saldo per 30.11. 1.000,00", "Saldo per 28.02. 900,00"},
         {},
         "1000.00",
         "900.00"},
        {"dated line without an amount falls through to the labels",
         {"Balance on 1 March 2024", "Opening balance 50.00"},
         {},
         "50.00",
         {}},
        {"month-first dates shown by the statement",
         {"Balance on 02/01/2024 100.00", "Balance on 01/02/2024 150.00", "Payment 12/25/2023 10.00"},
         {},
         "150.00",
         "100.00"},
        {"the given order reads the dates",
         {"Balance on 02/01/2024 100.00", "Balance on 01/02/2024 150.00"},
         {},
         "100.00",
         "150.00",
         DateOrder::dmy},
    };
    for (const BalanceCase& testCase : cases) expectBalances(testCase);
}

// A dated balance begins with a balance word in any language and any case, glued to what follows
// or not, and is read even among rows that hold no label.
TEST(MetadataExtractorTest, ReadsBalancesOnDatesByEveryBalanceWord) {
    // Ordinary transactions without any balance label. They are passed along to show that such
    // rows do not keep the dated lines outside the table from being read; the saldo case instead
    // places its second dated line in the rows.
    const Lines rows{"02.01.2024 Coffee -4.50", "03.01.2024 Salary 100.00"};
    const BalanceCase cases[] = {
        {"balance", {"Balance as 31.12.2023 10.00", "BALANCE ON 31.01.2024 20.00"}, rows, "10.00", "20.00"},
        {"saldo", {"Saldo per 31.12.2023 10,00"}, {"saldo vom 31.01.2024 20,00"}, "10.00", "20.00"},
        {"kontostand",
         {"Kontostand am 31.12.2023 10,00", "Kontostand am 31.01.2024 20,00"},
         rows,
         "10.00",
         "20.00"},
        {"solde", {"Solde au 31.12.2023 10,00", "(Solde) au 31.01.2024 20,00"}, rows, "10.00", "20.00"},
    };
    for (const BalanceCase& testCase : cases) expectBalances(testCase);
}

// Segments are what lets a header line be matched with the amounts below it. Opening balance
// covers words 0 and 1, closing balance words 6 and 7, and the four words between them become two
// segments, money in and money out, giving four columns for four amounts.
TEST(MetadataExtractorTest, PairsLabelSegmentsWithAmountColumns) {
    const Lines words{"opening", "balance", "money", "in", "money", "out", "closing", "balance"};
    const std::vector<StatementLabels::Hit> hits = StatementLabels::find(words);
    // Assertions and not expectations guard the sizes, because the checks below index into both
    // vectors and would read past the end of a shorter one.
    ASSERT_EQ(hits.size(), 2u);
    const auto segments = MetadataExtractor::labelSegments(words, hits);
    ASSERT_EQ(segments.size(), 4u);
    EXPECT_EQ(segments[0], hits[0]);
    // An empty phrase marks a segment that holds a place in the order but carries no balance
    // label. It keeps the amounts lined up, so that the fourth amount goes to the closing label
    // and not the second.
    EXPECT_TRUE(segments[1].phrase.empty());
    EXPECT_TRUE(segments[2].phrase.empty());
    EXPECT_EQ(segments[3], hits[1]);

    // Words that are no flow word make one more column; overlapping hits leave no gap.
    const Lines other{"opening", "balance", "period", "total", "closing", "balance"};
    // Period total stands between the two labels as two words, neither of them a flow word, so
    // they count as one column together: two labels and one gap make three segments.
    EXPECT_EQ(MetadataExtractor::labelSegments(other, StatementLabels::find(other)).size(), 3u);
    // The first hit covers words 0 and 1 and the second words 1 and 2. The second starts before
    // the first ends, so there is no gap to fill and two segments remain.
    const std::vector<StatementLabels::Hit> overlapping{{.phrase = "a b", .start = 0, .count = 2},
                                                        {.phrase = "b c", .start = 1, .count = 2}};
    EXPECT_EQ(MetadataExtractor::labelSegments(Lines{"a", "b", "c"}, overlapping).size(), 2u);
}

TEST(MetadataExtractorTest, CollectsNumberTokens) {
    // Currency codes and words are left out, parentheses stay part of the token, and 12.3.4 is
    // dropped because it is not one number. The extra parentheses around the expected list keep
    // the preprocessor from splitting the macro's arguments at its commas.
    EXPECT_EQ(MetadataExtractor::amountTokens("Opening balance 1,000.00 EUR 12 (3.50) 12.3.4"),
              (Lines{"1,000.00", "12", "(3.50)"}));
    // The dot after the month belongs to the printed form but not to the result, and the amount
    // behind it is not mistaken for a date. In the next check 000.50 must not pass for a day and a
    // month either.
    EXPECT_EQ(MetadataExtractor::shortDate("Saldo per 30.11. 1.000,00"), "30.11");
    EXPECT_EQ(MetadataExtractor::shortDate("Paid 1,000.50"), std::nullopt);
}

// Bank, account and currency.

TEST(MetadataExtractorTest, FindsTheBankName) {
    // A line is cut where the name ends: at a spaced dash, after a company form such as Ltd that
    // an address follows, or before currency codes in brackets, of which several may come in a
    // row. Words about statements or online banking give no name by themselves, and a blank line
    // gives none.
    const std::tuple<std::string_view, std::optional<std::string_view>> cases[] = {
        {"DNB Bank ASA - Kontoutskrift", "DNB Bank ASA"},
        {"Account statement", {}},
        {"Sparebank 1 account statement", {}},
        {"Nordea Bank account statement", "Nordea Bank account statement"},
        {"Revolut Ltd 7 Westferry Circus", "Revolut Ltd"},
        {"Monzo Bank (GBP)", "Monzo Bank"},
        {"Chase (USD) (EUR)", "Chase"},
        {"HSBC", "HSBC"},
        {"Sparebanken Vest", "Sparebanken Vest"},
        {"Online banking", {}},
        {"  ", {}},
    };
    for (const auto& [line, expected] : cases) {
        SCOPED_TRACE(line);
        const Lines lines{std::string(line)};
        EXPECT_EQ(MetadataExtractor::bankName(lines),
                  expected ? std::optional<std::string>(*expected) : std::nullopt);
    }
}

TEST(MetadataExtractorTest, ReadsOnlyTheFirstFourteenLinesForTheBank) {
    // The filler takes indexes 0 to 13, so Barclays becomes the fifteenth line, one past the
    // limit.
    Lines lines(14, "Page 1 of 2");
    lines.push_back("Barclays");
    EXPECT_EQ(MetadataExtractor::bankName(lines), std::nullopt);
    // Index 13 is the fourteenth line and the last one that is searched. The text differs from the
    // fifteenth line's, so the result also shows which of the two was read.
    lines[13] = "Barclays UK";
    EXPECT_EQ(MetadataExtractor::bankName(lines), "Barclays UK");
}

// A sort code printed between the account's name and its label was taken for the account number;
// only a sort code that read as a date let the right number through.
TEST(MetadataExtractorTest, TakesTheNumberAnAccountLabelNamesOverABankCode) {
    // The number that stands right after the account label wins over a sort code, routing number
    // or BLZ between an earlier account word and that label. One sort code, 30-12-88, can be read
    // as a date and the other, 20-44-91, cannot, as there is no month 44; both have to give the
    // same account. If the label is followed by no number of its own, the sort code is what
    // remains.
    const std::tuple<std::string_view, std::optional<std::string_view>> cases[] = {
        {"Business Current Account   Sort code 20-44-91   Account 50817726", "50817726"},
        {"Business Current Account   Sort code 20-44-91   Account number 50817726", "50817726"},
        {"Business Current Account   Sort code 30-12-88   Account 50817726", "50817726"},
        {"Sort code: 20-44-91   Account number: 50817726", "50817726"},
        {"Routing number: 021000021 Account no. 483920175", "483920175"},
        {"BLZ: 100 500 00 Kontonummer: 1234567890", "1234567890"},
        {"Girokonto BIC COBADEFF Konto 1234567890", "1234567890"},
        // The neighbours: a number right after its label, and a line whose label names no number.
        {"Account 50817726   Sort code 20-44-91", "50817726"},
        {"Account number: 50817726 Sort code: 20-44-91", "50817726"},
        {"Business Current Account   Sort code 20-44-91", "20-44-91"},
        {"Account: Sort code 20-44-91 Reference 44117723", "20-44-91"},
        {"Contact 0800 123 4567 Account: 50817726", "50817726"},
    };
    for (const auto& [line, expected] : cases) {
        SCOPED_TRACE(line);
        EXPECT_EQ(MetadataExtractor::accountNumber(Lines{std::string(line)}),
                  expected ? std::optional<std::string>(*expected) : std::nullopt);
    }
}

TEST(MetadataExtractorTest, FindsTheAccountNumber) {
    // A valid IBAN wins over a labelled number on an earlier line. If the check digits fail, or if
    // the line runs on into BIC, the digit groups after WEST are returned instead. Masked numbers
    // keep their bullets or X characters. A date or an amount beside the label is no account, a
    // trailing year such as 2019 is not joined to the number, and Reference is not an account
    // label.
    const std::tuple<Lines, std::optional<std::string_view>> cases[] = {
        {{"Account no: 99887766", "IBAN: GB82 WEST 1234 5698 7654 32"}, "GB82 WEST 1234 5698 7654 32"},
        {{"IBAN: GB83 WEST 1234 5698 7654 32"}, "1234 5698 7654 32"},  // check digits fail
        {{"IBAN: GB82 WEST 1234 5698 7654 32 BIC"}, "1234 5698 7654 32"},
        {{"Card number: \u2022\u2022\u2022\u2022 \u2022\u2022\u2022\u2022 \u2022\u2022\u2022\u2022 1234"},
         "\u2022\u2022\u2022\u2022 \u2022\u2022\u2022\u2022 \u2022\u2022\u2022\u2022 1234"},
        {{"Kontonummer: 1234.56.78901"}, "1234.56.78901"},
        {{"Account no 31.12.2023"}, {}},
        {{"Account no 31.12.2023", "VISA \u2022\u2022\u2022\u2022 4821"}, "\u2022\u2022\u2022\u2022 4821"},
        {{"Account 1234 XXXX XXXX 9876 opened 2019"}, "1234 XXXX XXXX 9876"},
        {{"Reference 12345678"}, {}},
        // Money beside the label is a balance, not the account's digits (issue 47).
        {{"Account balance: 1234.56"}, {}},
        {{"Account 12345678 4.50 EUR"}, "12345678"},
    };
    for (const auto& [lines, expected] : cases) {
        SCOPED_TRACE(lines.front());
        EXPECT_EQ(MetadataExtractor::accountNumber(lines),
                  expected ? std::optional<std::string>(*expected) : std::nullopt);
    }
}

/// A table with the given column headers and one row of cells per entry; each row's text is its
/// cells joined with spaces.
struct Table {
    std::vector<ColumnSpan> columns;
    std::vector<TableRow> rows;
};

Table table(const Lines& headers, const std::vector<Lines>& cells) {
    Table made;
    // Only the header is set and the horizontal positions keep their defaults, so tests built on
    // this helper depend on header texts and cell indexes and not on the layout.
    for (const std::string& header : headers) made.columns.push_back(ColumnSpan{.header = header});
    for (const Lines& row : cells) {
        TableRow tableRow;
        // The cells keep their empty entries, because a cell belongs to the column with the same
        // index. Dropping an empty one here would shift the cells after it under the wrong
        // headers.
        tableRow.cells = row;
        for (const std::string& cell : row) {
            // The text, unlike the cells, skips empty entries, so a row with a gap reads as words
            // with single spaces between them.
            if (cell.empty()) continue;
            if (!tableRow.text.empty()) tableRow.text += ' ';
            tableRow.text += cell;
        }
        made.rows.push_back(tableRow);
    }
    return made;
}

// Issue 58: the account a bank prints in a column of every row is the statement's account; a
// number that changes from row to row is the other side's, and money is never an account.
TEST(MetadataExtractorTest, ReadsTheAccountFromAColumnThatHoldsOneValue) {
    const Lines headers{"Date", "Description", "Account", "Amount", "Balance"};
    // The arguments fill the Account cell of the three rows, and the other cells are the same in
    // each case, so a different result can come only from that column or its header.
    const auto rows = [](std::string_view first, std::string_view second, std::string_view third) {
        return std::vector<Lines>{{"2024-03-01", "Salary", std::string(first), "1000.00", "1000.00"},
                                  {"2024-03-02", "Coffee", std::string(second), "-4.50", "995.50"},
                                  {"2024-03-03", "Grocer", std::string(third), "-10.00", "985.50"}};
    };
    // The expected values in the cases below are views into this string, so it has to be declared
    // before them and outlive them.
    const std::string iban = "DE89370400440532013000";
    const std::tuple<const char*, Table, std::optional<std::string_view>> cases[] = {
        {"one IBAN on every row", table(headers, rows(iban, iban, iban)), iban},
        {"an IBAN for each row",
         table(headers, rows(iban, "GB82WEST12345698765432", "NL91ABNA0417164300")),
         {}},
        {"a masked card number",
         table({"Date", "Card number", "Description", "Amount"},
               {{"2024-03-01", "**** 1234", "Shop", "-4.50"}, {"2024-03-02", "**** 1234", "Cafe", "-3.00"}}),
         "**** 1234"},
        {"a plain account number", table(headers, rows("12345678", "12345678", "12345678")), "12345678"},
        // Issue 69: a value that a transaction lacks is no statement's account.
        {"a row that leaves the column empty", table(headers, rows(iban, "", iban)), {}},
        {"money under an account label", table(headers, rows("12.50", "12.50", "12.50")), {}},
        {"the same IBAN under a header that is no account label",
         table({"Date", "Description", "Counterparty", "Amount", "Balance"}, rows(iban, iban, iban)),
         {}},
    };
    for (const auto& [name, made, expected] : cases) {
        SCOPED_TRACE(name);
        // No lines outside the table are passed, so the account can come only from the rows and
        // their columns.
        const StatementInfo info = MetadataExtractor::extract(made.rows, {}, std::nullopt, made.columns);
        EXPECT_EQ(info.accountNumber, expected ? std::optional<std::string>(*expected) : std::nullopt);
    }

    // A labelled number above the table is read as before; the column's IBAN comes first, as an
    // IBAN anywhere does.
    const Table withIBAN = table(headers, rows(iban, iban, iban));
    EXPECT_EQ(MetadataExtractor::extract(
                  withIBAN.rows, tableRows({"Account no: 99887766"}), std::nullopt, withIBAN.columns)
                  .accountNumber,
              iban);
    // A plain number in the column ranks below a labelled number above the table, so 99887766 wins
    // here, while the IBAN in the check before it wins over that same label.
    const Table withNumber = table(headers, rows("12345678", "12345678", "12345678"));
    EXPECT_EQ(MetadataExtractor::extract(
                  withNumber.rows, tableRows({"Account no: 99887766"}), std::nullopt, withNumber.columns)
                  .accountNumber,
              "99887766");
}

// Issue 69: a value on one row of many (the landlord's IBAN on the rent line) became the
// statement's account, and a mistyped IBAN gave a run of its digits. The account stands on every
// transaction; balance lines may leave it out.
TEST(MetadataExtractorTest, ReadsAnAccountColumnOnlyWhereItFillsTheRows) {
    const Lines headers{"Date", "Description", "Account number", "Amount", "Balance"};
    const std::string iban = "GB82WEST12345698765432";
    // Builds count transactions and asks the callback for the account cell of each index. Days
    // start at 10 so that they have two digits without padding; the ten rows of the largest case
    // run from 2024-03-10 to 2024-03-19.
    const auto rows = [](std::size_t count, const auto& cell) {
        std::vector<Lines> made;
        for (std::size_t index = 0; index < count; ++index) {
            const std::string day = std::to_string(10 + index);
            made.push_back(
                {"2024-03-" + day, "Shop " + day, cell(index), "-1.00", std::to_string(90 - index)});
        }
        return made;
    };
    const auto onRow = [&](std::size_t filled) {
        // The inner lambda outlives the call that makes it, so it has to copy filled, a parameter
        // that is gone by then. The IBAN belongs to the test body and may be held by reference.
        return [&iban, filled](std::size_t index) { return index == filled ? iban : std::string(); };
    };
    // One filled row is enough when it is the only row, yet nine out of ten are not, because a
    // single transaction without the value rules the column out. An IBAN whose check digits fail
    // gives nothing at all here; its digit groups are not used as a fallback, as they are on a
    // labelled line. A plain sixteen-digit number has no such check and is accepted.
    const std::tuple<const char*, Table, std::optional<std::string_view>> cases[] = {
        {"one row of ten", table(headers, rows(10, onRow(4))), {}},
        {"the only row", table(headers, rows(1, onRow(0))), iban},
        {"every row", table(headers, rows(10, [&](std::size_t) { return iban; })), iban},
        {"nine rows of ten",
         table(headers, rows(10, [&](std::size_t index) { return index == 0 ? std::string() : iban; })),
         {}},
        {"every row but the balance rows",
         [&] {
             // Puts a balance row without an account before and after three filled transactions.
             // Two of five cells are empty, and the column still counts, since only the
             // transactions have to be filled.
             std::vector<Lines> cells = rows(3, [&](std::size_t) { return iban; });
             cells.insert(cells.begin(), {"2024-03-01", "Opening balance", "", "0.00", "93.00"});
             cells.push_back({"2024-03-31", "Closing balance", "", "0.00", "88.00"});
             return table(headers, cells);
         }(),
         iban},
        {"an IBAN whose check digits fail",
         table(headers, rows(3, [](std::size_t) { return std::string("GB00WEST12345698765432"); })),
         {}},
        {"a spaced IBAN whose check digits fail",
         table(headers, rows(3, [](std::size_t) { return std::string("GB00 WEST 1234 5698 7654 32"); })),
         {}},
        {"a plain number on every row",
         table(headers, rows(3, [](std::size_t) { return std::string("1234567890123456"); })),
         "1234567890123456"},
    };
    for (const auto& [name, made, expected] : cases) {
        SCOPED_TRACE(name);
        const StatementInfo info = MetadataExtractor::extract(made.rows, {}, std::nullopt, made.columns);
        EXPECT_EQ(info.accountNumber, expected ? std::optional<std::string>(*expected) : std::nullopt);
    }
}

// Issue 69: a bare number of card length in an account column made a savings account a card.
TEST(MetadataExtractorTest, TellsAnAccountReadFromAnAccountColumn) {
    const auto rows = [](std::string_view number) {
        return std::vector<Lines>{{"2024-03-01", "Salary", std::string(number), "100.00"},
                                  {"2024-03-02", "Coffee", std::string(number), "-4.50"}};
    };
    const std::string number = "1234567890123456";
    // The same sixteen digits are used throughout, so the answer depends on where the number was
    // found and not on its form. It is true only when the number came from a column headed as an
    // account; a card column, a labelled number above the table that takes precedence, or a column
    // with an unrelated header gives false.
    const std::tuple<const char*, Table, Lines, bool> cases[] = {
        {"an account column", table({"Date", "Description", "Account", "Amount"}, rows(number)), {}, true},
        {"a card column", table({"Date", "Description", "Card number", "Amount"}, rows(number)), {}, false},
        {"a number printed above the table",
         table({"Date", "Description", "Account", "Amount"}, rows(number)),
         {"Card number: " + number},
         false},
        {"no account column", table({"Date", "Description", "Text", "Amount"}, rows(number)), {}, false},
    };
    for (const auto& [name, made, otherLines, fromColumn] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(
            MetadataExtractor::accountIsFromAccountColumn(made.rows, tableRows(otherLines), made.columns),
            fromColumn);
    }
}

TEST(MetadataExtractorTest, ChecksIBANCheckDigits) {
    // Spaces and lower case are accepted, hyphens are not. Changing the check digits from 82 to
    // 83, or the last digit from 2 to 3, makes the same account fail, so both parts take part in
    // the check.
    const std::tuple<std::string_view, bool> cases[] = {
        {"GB82 WEST 1234 5698 7654 32", true},
        {"gb82west12345698765432", true},
        {"DE89 3704 0044 0532 0130 00", true},
        {"GB83 WEST 1234 5698 7654 32", false},
        {"GB82 WEST 1234 5698 7654 33", false},
        {"GB82-WEST-1234-5698-7654-32", false},
        {"GB82 WEST 12", false},  // too short
        {"", false},
    };
    for (const auto& [text, valid] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(MetadataExtractor::isValidIBAN(text), valid);
    }
}

TEST(MetadataExtractorTest, VotesOnTheCurrency) {
    // After the lines come the switches for codes and for symbols, then the expected code. In the
    // first case EUR has two votes against one for USD; with one vote each, EUR wins because it
    // sorts first. A code has to be in capitals and must not run on into more letters, so EURO
    // does not count, but digits may touch it, as in 100EUR. A yen sign alone names no currency.
    const std::tuple<Lines, bool, bool, std::optional<std::string_view>> cases[] = {
        {{"Amounts in EUR", "Total EUR 12.00", "Rate USD"}, true, false, "EUR"},
        {{"USD and EUR"}, true, false, "EUR"},  // a tie goes to the smaller code
        {{"eur 12.00", "EURO account"}, true, false, {}},
        {{"Paid 100EUR"}, true, false, "EUR"},
        {{"\u20AC 12.00 \u20AC", "\u20AC 3.00", "$ 4.00"}, false, true, "EUR"},
        {{"\u00A5 1200"}, false, true, {}},
        {{"USD 12.00", "\u20AC 3.00"}, false, true, "EUR"},  // codes ignored
        {{"\u20AC 3.00"}, true, false, {}},                  // symbols ignored
    };
    for (const auto& [lines, useCodes, useSymbols, expected] : cases) {
        SCOPED_TRACE(lines.front());
        EXPECT_EQ(MetadataExtractor::currency(lines, useCodes, useSymbols),
                  expected ? std::optional<std::string>(*expected) : std::nullopt);
    }
}

TEST(MetadataExtractorTest, FindsTheCurrencyCodesThePatternFinds) {
    // Only ASCII letters block a code on either side. EURO and ABCDEF therefore give nothing,
    // while 100EUR, ÉEUR and a code beside a broken byte each give EUR, and AB CD EFG HIJ gives
    // EFG and HIJ.
    static const platform::Regex pattern("(?<![A-Za-z])[A-Z]{3}(?![A-Za-z])");
    // The broken byte before EUR stands in a literal of its own because E is a hex digit and would
    // otherwise be read as part of the escape. In the next text the escape comes last, so no split
    // is needed.
    Lines texts{"",
                "EUR",
                "EURO",
                "xEUR",
                "EURx",
                "100EUR",
                "EUR100",
                "(USD)",
                "\u00C9EUR",
                "EUR\u00E9",
                "\xC3"
                "EUR",
                "EUR\xC3",
                "ABCDEF",
                "AB CD EFG HIJ",
                "\u00A0SEK\u202F"};
    std::mt19937 random(4217);
    for (int round = 0; round < 3000; ++round) texts.push_back(randomText(random));
    for (const std::string& text : texts) {
        SCOPED_TRACE(::testing::PrintToString(text));
        std::vector<std::string_view> expected;
        // The matches are added in the order in which the pattern finds them, repeats included, so
        // the comparison covers order and number as well as the codes themselves.
        for (const auto& match : pattern.allMatches(text)) expected.push_back(match.group(text, 0));
        ASSERT_EQ(MetadataExtractor::currencyCodeCandidates(text), expected);
    }
}

TEST(MetadataExtractorTest, ExtractsEveryFieldFromItsLines) {
    const auto otherLines = tableRows({
        "Nordea Bank Norge ASA",
        "Account number: 1234.56.78901",
        "Statement period 01.01.2024 - 31.01.2024",
        "Opening balance 1.000,00",
    });
    const auto rows = tableRows({
        "02.01.2024 Coffee -4,50 NOK",
        "03.01.2024 Salary 304,50 \u20AC",
        "Closing balance 1.300,00",
    });
    // The rows come first and the other lines second, the reverse of the order that balances
    // takes. Both are lists of the same type, so swapping them would compile and only show up in
    // the results.
    const StatementInfo info = MetadataExtractor::extract(rows, otherLines, std::nullopt, {});
    EXPECT_EQ(info.bankName, "Nordea Bank Norge ASA");
    EXPECT_EQ(info.accountNumber, "1234.56.78901");
    EXPECT_EQ(info.currency, "EUR");  // a symbol anywhere beats a code in the rows
    EXPECT_EQ(info.periodStart, date("2024-01-01"));
    EXPECT_EQ(info.periodEnd, date("2024-01-31"));
    // The line reads 1.000,00: the comma is the decimal sign, so the point groups thousands and
    // the value is 1000, not 1. The expected text has no fraction, so the comparison goes by value
    // and not by the digits printed.
    EXPECT_EQ(info.openingBalance, dec("1000"));
    EXPECT_EQ(info.closingBalance, dec("1300"));
    EXPECT_EQ(info.accountCount, std::nullopt);
}

TEST(MetadataExtractorTest, TakesCurrencyAndAccountFromTheRightLines) {
    // A code in the other lines beats symbols; the account search reads only three rows.
    const StatementInfo fromOtherLines = MetadataExtractor::extract(
        tableRows({"a $1.00", "b $2.00", "c $3.00", "Card number: XXXX XXXX XXXX 4821"}),
        tableRows({"Currency: SEK"}),
        std::nullopt,
        {});
    // SEK occurs once and the dollar sign three times, so the place where a currency stands counts
    // for more here than the number of votes.
    EXPECT_EQ(fromOtherLines.currency, "SEK");
    // The masked card number has a proper label but stands in the fourth row, one past those that
    // are searched.
    EXPECT_EQ(fromOtherLines.accountNumber, std::nullopt);

    const StatementInfo fromRows = MetadataExtractor::extract(
        tableRows({"a 1.00 CHF", "b 2.00 CHF"}), tableRows({"Account 123"}), std::nullopt, {});
    // With no code in the other lines and no symbol anywhere, the codes inside the rows are what
    // is left to decide, and CHF is the only one.
    EXPECT_EQ(fromRows.currency, "CHF");
    EXPECT_EQ(fromRows.bankName, std::nullopt);
}

// A euro account was read in dollars for the codes in a description, or in the currency column of
// a foreign amount.
TEST(MetadataExtractorTest, TakesNoCurrencyFromADescriptionOrAForeignAmount) {
    // Hides the helper of the same name inside this test. It also gives each column a span one
    // unit wide, from its index to the next, so the columns lie side by side without overlapping.
    const auto table = [](const std::vector<std::string>& headers, const std::vector<Lines>& cells) {
        std::pair<std::vector<ColumnSpan>, std::vector<TableRow>> built;
        for (std::size_t index = 0; index < headers.size(); ++index) {
            built.first.push_back(ColumnSpan{.minX = static_cast<double>(index),
                                             .maxX = static_cast<double>(index + 1),
                                             .header = headers[index]});
        }
        for (const Lines& row : cells) {
            TableRow line{.cells = row};
            // An empty cell still adds its space once the text has begun, so a gap between two
            // amounts shows up as two spaces. The cells keep the exact column positions.
            for (const std::string& cell : row) line.text += (line.text.empty() ? "" : " ") + cell;
            built.second.push_back(line);
        }
        return built;
    };
    // Passes no lines outside the table, so the currency has to come from headers, cells or row
    // text.
    const auto currencyOf = [](const auto& built) {
        return MetadataExtractor::extract(built.second, {}, std::nullopt, built.first).currency;
    };
    // The description names both USD and EUR and the amount column names neither, so no currency
    // is reported, although a plain count would favour USD by two to one.
    EXPECT_EQ(currencyOf(table({"Datum", "Naam", "Bedrag", "Omschrijving"},
                               {{"01-03-2024", "Hoster", "-8,78", "HOSTING 9.95 USD, 1 USD = 0.88241 EUR"},
                                {"02-03-2024", "Bakker", "-3,50", "Brood"}})),
              std::nullopt);
    // The USD in the Devise column belongs to the foreign amount beside it, not to the debit of
    // 92,10, so it says nothing about the account's own money.
    EXPECT_EQ(
        currencyOf(table({"Date", "Libell\u00E9", "D\u00E9bit", "Cr\u00E9dit", "Montant en devise", "Devise"},
                         {{"01/03/2024", "Hotel NYC", "92,10", "", "100,00", "USD"},
                          {"02/03/2024", "Boulangerie", "3,50", "", "", ""}})),
        std::nullopt);
    // Its money columns headed in euros name the currency.
    EXPECT_EQ(
        currencyOf(table({"Date", "D\u00E9bit euros", "Cr\u00E9dit euros", "Montant en devise", "Devise"},
                         {{"01/03/2024", "92,10", "", "100,00", "USD"}})),
        "EUR");
    EXPECT_EQ(currencyOf(table({"Buchungstag", "Betrag", "Originalbetrag", "Originalw\u00E4hrung", "Saldo"},
                               {{"01.03.2024", "-92,10", "-100,00", "USD", "907,90"}})),
              std::nullopt);
    // Descriptions that quote one currency alone, a currency column of the statement's own money, or
    // a code beside the figure still name it.
    EXPECT_EQ(currencyOf(table({"Fecha", "Concepto", "Importe"},
                               {{"01/03/2024", "Compra tarjeta 468,08 EUR", "-468,08"},
                                {"02/03/2024", "Recibo 12,50 EUR", "-12,50"}})),
              "EUR");
    // The Currency column stands next to the statement's only amount column and therefore
    // describes it; the USD inside the first description does not compete with it.
    EXPECT_EQ(currencyOf(table({"Date", "Description", "Amount", "Currency"},
                               {{"01/03/2024", "Amazon US 20.00 USD", "-18,42", "EUR"},
                                {"02/03/2024", "Bakery", "-3,50", "EUR"}})),
              "EUR");
    // USD occurs three times in the descriptions and EUR twice beside the amounts. The place of
    // the code decides and not the count, so the result is EUR.
    EXPECT_EQ(currencyOf(table({"Date", "Description", "Amount"},
                               {{"01/03/2024", "Hotel NYC 100 USD, 1 USD = 0.921", "-92.10 EUR"},
                                {"02/03/2024", "Refund 20 USD", "18.42 EUR"}})),
              "EUR");
    // The code may stand on either side of the figure, touch it, and be followed by CR or DR. The
    // two leading characters of the descriptions take six bytes but two UTF-16 units, so positions
    // counted in one unit do not fit the other.
    EXPECT_EQ(currencyOf(table({"Date", "Description", "Amount"},
                               {{"01/03/2024", "\u6771\u4EAC 999 USD", "12.34 EUR CR"},
                                {"02/03/2024", "\u6771\u4EAC 5 USD", "EUR18.49 DR"}})),
              "EUR");
}

// Issue 47: the digits of a line's description, amount and balance once made "…9550" the account.
TEST(MetadataExtractorTest, NeverReadsTheAccountFromATransactionLine) {
    // A row that starts with a date is a transaction and is passed over even if it contains Card
    // or Account next to a number. In the first case 3217, -4.50 and 995.50 must not be joined
    // into an account. A labelled number outside the table is still found when such rows are
    // present.
    const std::tuple<Lines, Lines, std::optional<std::string_view>> cases[] = {
        {{}, {"2024-03-02 CARD PAYMENT CORNER SHOP 3217 -4.50 995.50"}, {}},
        {{}, {"02.03.2024 Card 1234 5678 9012 -45 1 200"}, {}},
        {{}, {"15/03/2024 Account transfer 0042 1 105.16 25201.63"}, {}},
        {{"Card number: **** **** **** 1234"},
         {"2024-03-02 CARD PAYMENT CORNER SHOP 3217 -4.50 995.50"},
         "**** **** **** 1234"},
        // A row without a date is no transaction, and its number still counts.
        {{}, {"Card number 4111 1111 1111 1234", "2024-03-02 Shop 3217 -4.50 995.50"}, "4111 1111 1111 1234"},
    };
    for (const auto& [otherLines, rows, expected] : cases) {
        SCOPED_TRACE(rows.front());
        // The columns are left empty, so no account column can supply the number, and the result
        // rests on the text of the lines alone.
        const StatementInfo info =
            MetadataExtractor::extract(tableRows(rows), tableRows(otherLines), std::nullopt, {});
        EXPECT_EQ(info.accountNumber, expected ? std::optional<std::string>(*expected) : std::nullopt);
    }
}
}  // namespace
}  // namespace mirovan
