/*
 * These tests pin how ColumnDetector turns a statement table into a LayoutMapping: one role per
 * column, a fingerprint, date order, number style, sign and default year. The small helpers build
 * tables from bare cell texts, so a test states just the headers, cells and loose lines that
 * matter to it. The first tests call the static helpers one at a time, for header scores, cell
 * shares, card cues and fingerprints. The later ones mostly run detect() on a whole table and
 * compare the mapping, where those kinds of evidence compete. Two tests that read dates without a
 * year replace the clock while they run; the others build their own input and share no state.
 */
#include "engine/analysis/ColumnDetector.h"

#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/records/TextFold.h"
#include "platform/Clock.h"
#include "tests/support/RecordPrinters.h"

namespace mirovan {
namespace {
using ::testing::ElementsAre;
using Cells = std::vector<std::string>;
using Role = ColumnRole;

/// 2025-06-15 12:00 UTC, so a date without a year falls in 2025.
constexpr double midJune2025 = 771681600;

// Builds the table from plain texts. Columns are one unit wide and touch, so column 2 spans 2 to
// 3, and a row's y is its index. A row may hold fewer cells than there are headers, which is how a
// test makes a missing cell.
StatementTable table(const Cells& headers, const std::vector<Cells>& rows, const Cells& otherLines = {}) {
    StatementTable result;
    for (std::size_t index = 0; index < headers.size(); ++index) {
        const auto x = static_cast<double>(index);
        result.columns.push_back({.minX = x, .maxX = x + 1, .header = headers[index]});
    }
    for (std::size_t index = 0; index < rows.size(); ++index) {
        std::string text;
        // The row text joins the cells with a space after each, so a date split over two cells
        // stands side by side again: "Mar 3" and " 2024" can still be read together. The default
        // year test relies on this.
        for (const std::string& cell : rows[index]) text += cell + " ";
        result.rows.push_back({.y = static_cast<double>(index), .cells = rows[index], .text = text});
    }
    // Loose lines carry text alone; their positions keep the default values.
    for (const std::string& line : otherLines) result.otherLines.push_back({.text = line});
    return result;
}

// The day wraps after 28, so any index from 0 up gives a real day of March 2024: 0 gives
// 01/03/2024, 12 gives 13/03/2024 and 28 gives 01/03/2024 again. A negative index is not meant.
std::string day(int index) {
    return (index % 28 + 1 < 10 ? "0" : "") + std::to_string(index % 28 + 1) + "/03/2024";
}

// The sign is printed apart from the digits, so -5 gives "-5.50". Cents are not padded, so callers
// pass two digits, and zero units carry no sign: money(0) is "0.50".
std::string money(int units, int cents = 50) {
    const std::string sign = units < 0 ? "-" : "";
    return sign + std::to_string(units < 0 ? -units : units) + "." + std::to_string(cents);
}

/// Date, description, signed amount and running balance, the dates read day-first.
std::vector<Cells> ledgerRows(int count) {
    std::vector<Cells> rows;
    for (int index = 0; index < count; ++index) {
        // Every third row, from the first, is money out: the amounts run -10, 21, 22, -13, 24 and
        // so on, so the column holds both signs with more positive than negative.
        const int amount = index % 3 == 0 ? -(index + 10) : index + 20;
        // Starting at day 13 makes the order plain, since 13/03/2024 cannot be read month-first.
        // The balances rise by 7 a row, 1000.25 and then 1007.25, and do not follow from the
        // amounts, so a test must not expect them to add up.
        rows.push_back({day(index + 12),
                        "Payment to shop number " + std::to_string(index),
                        money(amount),
                        money(1000 + index * 7, 25)});
    }
    return rows;
}

/// Date, description and two money columns; `bothEvery` > 0 fills both money cells of every
/// such row, otherwise the rows alternate.
std::vector<Cells> pairRows(int count, int bothEvery, bool withBalance = false) {
    std::vector<Cells> rows;
    for (int index = 0; index < count; ++index) {
        Cells row{day(index + 12), "Transfer reference " + std::to_string(index)};
        // The test for a positive `bothEvery` comes first, because a remainder by zero is
        // undefined. With 20 rows, 5 fills both cells in rows 0, 5, 10 and 15, which is one row in
        // five.
        const bool both = bothEvery > 0 && index % bothEvery == 0;
        // Without `bothEvery`, even rows fill the left column and odd rows the right. With 2, the
        // even rows fill both, so the right column is filled in every row and the left in half of
        // them.
        row.push_back(index % 2 == 0 || both ? money(index + 5) : "");
        row.push_back(index % 2 == 1 || both ? money(index + 7) : "");
        if (withBalance) row.push_back(money(2000 + index, 10));
        rows.push_back(row);
    }
    return rows;
}

// Header evidence.

TEST(ColumnDetectorTest, ScoresHeadersAgainstTheVocabularies) {
    // The expected scores follow one pattern: a phrase that is the whole header counts 1000 plus
    // its folded length, and a phrase inside a longer header just its length. "Saldo" gives 1005,
    // while "Kontostand EUR" gives 10 for "kontostand". A whole match thus beats any partial one,
    // and the longer phrase wins between partial ones: "Posted reference" goes to "reference" with
    // 9. Without a match the role is empty and the score 0.
    const std::tuple<std::string_view, std::optional<ColumnRole>, std::int64_t> cases[] = {
        {"", std::nullopt, 0},
        {"***", std::nullopt, 0},
        {"Fees", std::nullopt, 0},
        {"Saldo", Role::balance, 1005},
        {"Beløp", Role::amount, 1005},
        {"Data", Role::date, 1004},
        {"Data valuta", Role::valueDate, 1011},
        {"Value Date", Role::valueDate, 1010},
        {"Transaction date", Role::date, 1016},
        {"Transaction details", Role::description, 1019},
        {"Debit amount", Role::debit, 1012},
        {"Posted reference", Role::reference, 9},
        {"Out", Role::debit, 1003},
        {"Paid out to", Role::debit, 8},
        {"Money in (EUR)", Role::credit, 8},
        {"Ref", Role::reference, 1003},
        {"Ref of payment", std::nullopt, 0},  // short words count only as the whole header
        {"Kontostand EUR", Role::balance, 10},
        {"Date of value", Role::date, 4},
        // A vocabulary word inside a longer word does not count, though it may stand whole later.
        {"Outdated", std::nullopt, 0},
        {"Updated date", Role::date, 4},
        {"Balances", std::nullopt, 0},
        {"Rebalance balance", Role::balance, 7},
        {"Dated balance", Role::balance, 7},
        // Money out and in as building societies and Swiss banks head them.
        {"Withdrawn", Role::debit, 1009},
        {"Paid in", Role::credit, 1007},
        {"Belastung", Role::debit, 1009},
        {"Gutschrift", Role::credit, 1010},
        {"Belastung CHF", Role::debit, 9},
        // A debit or credit word beside an amount word names the side; both sides name neither.
        {"Bedrag af (debet)", Role::debit, 5},
        {"Bedrag bij (credit)", Role::credit, 6},
        {"Betrag Soll", Role::debit, 4},
        {"Betrag Haben", Role::credit, 5},
        {"Bedrag", Role::amount, 1006},
        {"Amount in EUR", Role::amount, 6},
        {"Betrag Soll/Haben", Role::amount, 6},
    };
    for (const auto& [header, role, score] : cases) {
        // The trace names the header in a failure message, which otherwise would not tell which
        // case of the table failed.
        SCOPED_TRACE(header);
        const ColumnDetector::HeaderScore result = ColumnDetector::headerRole(header);
        EXPECT_EQ(result.role, role);
        EXPECT_EQ(result.score, score);
    }
}

// Guards the word lists themselves. Splitting an entry into folded words and joining them with
// single spaces must give the entry back, so a capital, an accent or a doubled space in a list
// fails here rather than as a header that is silently never recognised.
TEST(ColumnDetectorTest, KeepsEveryWordListFoldedAndComplete) {
    const auto& vocabulary = ColumnDetector::headerVocabulary();
    std::vector<ColumnRole> roles;
    std::vector<std::size_t> sizes;
    for (const auto& [role, words] : vocabulary) {
        roles.push_back(role);
        sizes.push_back(words.size());
        for (const std::string& word : words) {
            std::string joined;
            for (const std::string& part : TextFold::words(word))
                joined += (joined.empty() ? "" : " ") + part;
            EXPECT_EQ(joined, word);
        }
    }
    // The order of the vocabularies is pinned as well as their contents, the value date standing
    // ahead of the date and the two sides ahead of the plain amount. Moving a list fails here.
    EXPECT_THAT(roles,
                ElementsAre(Role::valueDate,
                            Role::balance,
                            Role::debit,
                            Role::credit,
                            Role::amount,
                            Role::date,
                            Role::reference,
                            Role::description));
    // The counts stand in the order of the roles above, 17 for the value date down to 58 for the
    // description. Adding or dropping a word means changing its count here too.
    EXPECT_THAT(sizes, ElementsAre(17, 15, 49, 39, 21, 36, 23, 58));
    for (const auto* list :
         {&ColumnDetector::foreignAmountHeaders(), &ColumnDetector::foreignCurrencyPhrases()}) {
        for (const std::string& phrase : *list) {
            std::string joined;
            for (const std::string& part : TextFold::words(phrase))
                joined += (joined.empty() ? "" : " ") + part;
            EXPECT_EQ(joined, phrase);
        }
    }
    EXPECT_EQ(ColumnDetector::cardCues().size(), 56u);
    // Weak cues must be a part of the full cue list. A weak cue missing from that list would be
    // one that the matching tested further down does not know.
    for (const std::string& cue : ColumnDetector::weakCardCues()) {
        EXPECT_THAT(ColumnDetector::cardCues(), ::testing::Contains(cue));
    }
}

TEST(ColumnDetectorTest, RecognisesForeignAmountHeadersByTheirStart) {
    // The pairs differ by little on purpose. "Original amount" counts and "Amount original" does
    // not, since the word must lead; "Originally booked" fails because whole words are compared.
    // "FX" alone and "FX rate" count, but "FX fee" does not, so "FX" is no general prefix.
    // "Valuta" alone must stay out, as it heads a value date in other tests, though "Importo in
    // valuta" is foreign money.
    const std::tuple<std::string_view, bool> cases[] = {
        {"Original amount (EUR)", true},
        {"Original balance", true},
        {"Exchange rate", true},
        {"FX amount", true},
        {"Amount original", false},
        {"Originally booked", false},
        {"Amount", false},
        // The same columns as banks in the other languages head them, and a rate headed "FX".
        {"Betrag (Fremdw\u00E4hrung)", true},
        {"Fremdw\u00E4hrung", true},
        {"Originalbetrag", true},
        {"Originalw\u00E4hrung", true},
        {"Umrechnungskurs", true},
        {"Wechselkurs", true},
        {"Oorspronkelijk bedrag", true},
        {"Oorspr. bedrag", true},
        {"Koers", true},
        {"Montant d'origine", true},
        {"Devise d'origine", true},
        {"Taux de change", true},
        {"Importe original", true},
        {"Importo in valuta", true},
        {"Valor original", true},
        {"Opprinnelig bel\u00F8p", true},
        {"Ursprungligt belopp", true},
        {"Bel\u00F8b i valuta", true},
        {"FX", true},
        {"FX rate", true},
        {"FX fee", false},
        {"Betrag (EUR)", false},
        {"Buchungsbetrag", false},
        {"Bedrag", false},
        {"Montant", false},
        {"Valuta", false},
        {"Kurswert", false},
    };
    for (const auto& [header, expected] : cases) {
        SCOPED_TRACE(header);
        EXPECT_EQ(ColumnDetector::isForeignAmountHeader(header), expected);
    }
}

// Cell evidence.

TEST(ColumnDetectorTest, SamplesTrimmedCellsAndThinsLongColumnsEvenly) {
    // Column 0 has a padded cell, an empty one, a plain one and a lone tab, and two of the four
    // survive. The last two rows have no second cell at all, which must be skipped like a blank
    // one and not read past the row's end.
    const StatementTable sparse = table({"A", "B"}, {{" x \n", "1"}, {"", "2"}, {"y"}, {"\t"}});
    EXPECT_THAT(ColumnDetector::columnSamples(0, sparse.rows), ElementsAre("x", "y"));
    EXPECT_THAT(ColumnDetector::columnSamples(1, sparse.rows), ElementsAre("1", "2"));

    std::vector<Cells> rows;
    for (int index = 0; index < 200; ++index) rows.push_back({std::to_string(index)});
    const std::vector<std::string> samples = ColumnDetector::columnSamples(0, table({"A"}, rows).rows);
    // 200 cells are thinned to 150, a step of 4/3, and sample k is cell k * 4/3 rounded down. That
    // gives 0, 1, 2, 4, 5, 6, 8, leaving out every fourth cell, and sample 149 is cell 198. The
    // samples therefore span the whole column and not just its head.
    ASSERT_EQ(samples.size(), 150u);
    EXPECT_THAT(std::vector(samples.begin(), samples.begin() + 7),
                ElementsAre("0", "1", "2", "4", "5", "6", "8"));
    EXPECT_EQ(samples.back(), "198");
}

TEST(ColumnDetectorTest, TakesAmountsButNotLongIntegersOrDates) {
    // The length limit concerns whole numbers: seven digits pass as an amount and eight do not,
    // yet "12345678.90" passes because of its fraction. Four of the eight texts are amounts, hence
    // 0.5. Two are dates, one of them "15.01." without a year, hence 0.25.
    const std::vector<std::string> samples{
        "12345678", "1234567", "abc", "12/03/2024", "12345678.90", "1.234,56", "-7", "15.01."};
    EXPECT_THAT(ColumnDetector::amountLikeSamples(samples),
                ElementsAre("1234567", "12345678.90", "1.234,56", "-7"));
    EXPECT_DOUBLE_EQ(ColumnDetector::amountShare(samples), 0.5);
    EXPECT_DOUBLE_EQ(ColumnDetector::dateShare(samples), 0.25);
}

TEST(ColumnDetectorTest, ReadsTheThreeSharesAtOnceAsOneByOne) {
    // Each sample is read once for all three shares; the answer must be the separate tests'.
    const std::vector<std::string> fixed{
        "12345678", "1234567",  "abc",      "12/03/2024", "12345678.90", "1.234,56", "-7",   "15.01.",
        "15.01",    "1,234",    "12.00 DR", "(5.00)",     "\u2212 3,50", "$ 1.00",   "2024", "20240115",
        "1 Jan",    "Jan 2024", "12.5.24",  "31/02",      "0.000001",    "1'234.5",  "\xFF", "12,345,678",
    };
    // Every text comes twice here, the second time in reverse order, so a result kept from an
    // earlier reading has to agree with a fresh one whatever was read in between.
    std::vector<std::string> repeated = fixed;  // texts met again read as the first time
    repeated.insert(repeated.end(), fixed.rbegin(), fixed.rend());
    // The empty column checks that the shares are defined without any sample to divide by.
    std::vector<std::vector<std::string>> columns{fixed, {}, repeated};
    // The pieces are those that decide between a number, a date and plain text: signs, separators,
    // brackets, currency marks, no-break spaces and the minus sign U+2212. "\xFF" is not valid
    // UTF-8, so broken text has to pass through both ways of reading as well.
    constexpr std::string_view pieces[] = {
        "0",  "1",   "12", "31",     "2024", "1234",   ".",      ",",      " ",
        "-",  "/",   "(",  ")",      "'",    "\u00A0", "\u202F", "\u2212", "CR",
        "DR", "Jan", "$",  "\u20AC", "USD",  "a",      "\u00E9", "\xFF",   "*",
    };
    // The fixed seed makes a failure repeatable with the same standard library. The engine's
    // numbers are laid down by the standard but the distributions' are not, so another library may
    // build other texts.
    std::mt19937 random(61214);
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<std::size_t> length(1, 6);
    for (int column = 0; column < 20; ++column) {
        std::vector<std::string> samples;
        for (int sample = 0; sample < 50; ++sample) {
            std::string text;
            // One to six pieces are strung together, so a text is never empty but may be blank or
            // nonsense. Twenty columns of fifty give a thousand such texts.
            for (std::size_t count = length(random); count > 0; --count) text += pieces[piece(random)];
            samples.push_back(text);
        }
        columns.push_back(samples);
    }
    for (std::size_t index = 0; index < columns.size(); ++index) {
        // The whole column is printed, as the generated texts appear nowhere else and a failure
        // could not be traced without them.
        SCOPED_TRACE(testing::PrintToString(columns[index]));
        // The separate functions are the reference here. Two take a single column, while
        // numericScore takes the index and all columns, which is why the loop runs over indexes.
        const ColumnDetector::CellShares expected{.date = ColumnDetector::dateShare(columns[index]),
                                                  .amount = ColumnDetector::amountShare(columns[index]),
                                                  .fraction = ColumnDetector::numericScore(index, columns)};
        EXPECT_EQ(ColumnDetector::cellShares(columns[index]), expected);
    }
}

TEST(ColumnDetectorTest, MeasuresSharesAndLengths) {
    // A number counts towards numericScore only if it has a fraction: of the four cells just
    // "30.50" does, hence 0.25, while "10" and "20" do not. "n/a" is the one cell with letters, so
    // letterShare is 0.25 too.
    const std::vector<std::vector<std::string>> columns{{"10", "20", "30.50", "n/a"}, {}};
    EXPECT_DOUBLE_EQ(ColumnDetector::numericScore(0, columns), 0.25);
    EXPECT_DOUBLE_EQ(ColumnDetector::numericScore(1, columns), 0);
    EXPECT_DOUBLE_EQ(ColumnDetector::letterShare(columns[0]), 0.25);
    // Empty input has to give 0 for each share. Dividing by zero samples would give a value that
    // is not a number and that fails every later comparison.
    EXPECT_DOUBLE_EQ(ColumnDetector::letterShare({}), 0);
    EXPECT_DOUBLE_EQ(ColumnDetector::dateShare({}), 0);
    EXPECT_DOUBLE_EQ(ColumnDetector::amountShare({}), 0);
    // "e" with a combining accent is one character; 11 characters over 3 samples truncate to 3.
    EXPECT_EQ(ColumnDetector::averageLength(std::vector<std::string>{"cafe\u0301", "ab", "λόγος"}), 3);
    EXPECT_EQ(ColumnDetector::averageLength({}), 0);
}

TEST(ColumnDetectorTest, TellsAlternatelyFilledColumnsFromBothFilled) {
    // Twenty rows, of which one has both cells filled, or 5 percent, which a debit and credit pair
    // may have. The cell of a single space counts as empty; otherwise the nine rows holding it
    // would be filled on both sides too.
    std::vector<Cells> alternating;
    for (int index = 0; index < 10; ++index) alternating.push_back({"1.00", ""});
    for (int index = 0; index < 9; ++index) alternating.push_back({" ", "2.00"});
    alternating.push_back({"1.00", "2.00"});
    EXPECT_TRUE(ColumnDetector::isDebitCreditPair(0, 1, table({"A", "B"}, alternating).rows));

    // Again twenty rows, but three with both cells filled, or 15 percent, and that is too many for
    // a pair.
    std::vector<Cells> crowded;
    for (int index = 0; index < 17; ++index)
        crowded.push_back({index % 2 ? "1.00" : "", index % 2 ? "" : "2.00"});
    for (int index = 0; index < 3; ++index) crowded.push_back({"1.00", "2.00"});
    EXPECT_FALSE(ColumnDetector::isDebitCreditPair(0, 1, table({"A", "B"}, crowded).rows));

    // The second column is empty throughout. Never being filled together is not enough; each side
    // needs a cell of its own.
    EXPECT_FALSE(ColumnDetector::isDebitCreditPair(0, 1, table({"A", "B"}, {{"1.00", ""}, {"", ""}}).rows));
    // A cell holding only a line break counts as filled: only spaces are trimmed here.
    EXPECT_TRUE(ColumnDetector::isDebitCreditPair(0, 1, table({"A", "B"}, {{"\n", ""}, {"", "2.00"}}).rows));
}

TEST(ColumnDetectorTest, ReadsColumnDatesDroppingInvalidOnes) {
    // The clock has to be fixed before the dates are read, as "15/03" takes its year from it and
    // becomes 2025-03-15. `scoped` is built from `fixed`, so it is declared after it and ends
    // first.
    const platform::FixedClock fixed(midJune2025);
    const platform::ScopedClock scoped(fixed);
    EXPECT_THAT(ColumnDetector::datesOfColumn(std::vector<std::string>{"31/02/2024", "15/03", "text"},
                                              DateOrder::dmy),
                ElementsAre(LocalDate{2025, 3, 15}));
    // The same kind of date in the other order: 15 cannot be a month, so this gives a date only if
    // the order passed in is used.
    EXPECT_THAT(ColumnDetector::datesOfColumn(std::vector<std::string>{"03/15/2024"}, DateOrder::mdy),
                ElementsAre(LocalDate{2024, 3, 15}));
}

TEST(ColumnDetectorTest, WidensThePeriodBySevenKeyUnits) {
    const LocalDate start{2024, 3, 1};
    const LocalDate end{2024, 3, 31};
    // The window is counted in keys and not in calendar days, and the limits fit a key of 31 days
    // to every month. 1 March is then 7 after 25 February and 8 after 24 February, although just
    // six days lie between 24 February and 1 March 2024. At the other end 7 April is 7 after 31
    // March and 8 April is 8. The year counts as well, so the same day in 2023 is outside.
    const std::tuple<LocalDate, bool> cases[] = {
        {{2024, 2, 25}, true},
        {{2024, 2, 24}, false},
        {{2024, 4, 7}, true},
        {{2024, 4, 8}, false},
        {{2024, 3, 15}, true},
        {{2023, 3, 15}, false},
    };
    for (const auto& [date, inside] : cases) {
        SCOPED_TRACE(date.isoText());
        EXPECT_EQ(ColumnDetector::isInPeriodWindow(date, start, end), inside);
    }
}

TEST(ColumnDetectorTest, ReadsAmountSamplesWithTheSeparator) {
    // With a comma as the decimal separator the point groups thousands, so "1.234" is 1234 and not
    // a little over one. "abc" leaves no entry, so the results do not line up with the samples by
    // index.
    const std::vector<std::string> samples{"1.234", "abc", "-5,5"};
    const std::vector<ParsedAmount> amounts = ColumnDetector::amountSamples(samples, ",");
    // This asserts rather than expects, because the next lines index into the result and must not
    // run if it is shorter.
    ASSERT_EQ(amounts.size(), 2u);
    EXPECT_EQ(amounts[0].value, platform::Decimal::parse("1234"));
    EXPECT_EQ(amounts[1].value, platform::Decimal::parse("-5.5"));
}

TEST(ColumnDetectorTest, MatchesCardCuesAsWholeWords) {
    // The cues are matched against folded lines, so each test line is folded first. Folding turns
    // "ø" into "o" but does not merge spellings: "Kortkjøp" becomes "kortkjop", which is not the
    // cue "kortkop".
    const auto fold = [](std::string_view text) { return std::vector<std::string>{TextFold::fold(text)}; };
    EXPECT_THAT(ColumnDetector::matchedCardCues(fold("Statement balance 1.234,56")),
                ElementsAre("statement balance"));
    EXPECT_THAT(ColumnDetector::matchedCardCues(fold("Kortkjøp 12/03")), ElementsAre());
    EXPECT_THAT(ColumnDetector::matchedCardCues(fold("kortkop 12/03")), ElementsAre("kortkop"));
    // A cue has to end at a space or at the end of the line. A colon straight after "limit" stays
    // part of the word, and the next line, the same but for the colon, finds nothing.
    EXPECT_THAT(ColumnDetector::matchedCardCues(fold("Credit limit 5,000.00")), ElementsAre("credit limit"));
    EXPECT_THAT(ColumnDetector::matchedCardCues(fold("Credit limit: 5,000.00")), ElementsAre());
    EXPECT_THAT(ColumnDetector::matchedCardCues(fold("Minste beløp")), ElementsAre("minste belop"));
    // The cues do not come back in the order of the lines: "visa" was given first and is returned
    // last.
    EXPECT_THAT(ColumnDetector::matchedCardCues(std::vector<std::string>{"visa", "new balance"}),
                ElementsAre("new balance", "visa"));
    // Weak cues never add up to a strong one, not even three of them, while a single "credit
    // limit" among them is enough.
    EXPECT_FALSE(ColumnDetector::hasStrongCardCue(std::vector<std::string>{"visa"}));
    EXPECT_FALSE(
        ColumnDetector::hasStrongCardCue(std::vector<std::string>{"visa", "purchases", "mastercard"}));
    EXPECT_TRUE(ColumnDetector::hasStrongCardCue(std::vector<std::string>{"visa", "credit limit"}));
}

// A savings account's "Alter Saldo" … "Neuer Saldo" made it a card, and every deposit spending: a
// balance phrase names no card, though it backs a weak card word as any other cue does.
TEST(ColumnDetectorTest, NamesACardOnlyByACardWordLimitPaymentOrDueDate) {
    // The lists hold cues already matched, so namesACard is tested apart from the matching. One
    // card word alone is too little, but it counts with any second cue, be it a balance phrase or
    // another card word. A payment or limit phrase such as "payment due" suffices by itself. This
    // is wider than hasStrongCardCue, which turns down any number of weak cues.
    const struct {
        std::vector<std::string> matched;
        bool card;
    } cases[] = {
        {{"neuer saldo"}, false},
        {{"solde precedent", "nouveau solde"}, false},
        {{"previous balance", "new balance", "statement balance"}, false},
        {{"vorig saldo", "nieuw saldo"}, false},
        {{"visa"}, false},
        {{"new balance", "visa"}, true},
        {{"previous balance", "purchases"}, true},
        {{"visa", "mastercard"}, true},
        {{"neuer saldo", "kreditkarte"}, true},
        {{"new balance", "minimum payment"}, true},
        {{"payment due"}, true},
        {{"credit limit"}, true},
    };
    for (const auto& each : cases) {
        EXPECT_EQ(ColumnDetector::namesACard(each.matched), each.card)
            << ::testing::PrintToString(each.matched);
    }
    EXPECT_FALSE(ColumnDetector::hasStrongCardCue(std::vector<std::string>{"new balance", "nytt saldo"}));
}

// Issue 78: a company card whose header names the card inside a compound word was no card.
TEST(ColumnDetectorTest, FindsACardWordInsideACompound) {
    const auto fold = [](std::string_view text) { return std::vector<std::string>{TextFold::fold(text)}; };
    // The card word may have letters on either side. "firmenkreditkarte" contains "kreditkarte"
    // and gives that one cue, although the word as a whole is not in the list.
    EXPECT_THAT(ColumnDetector::matchedCardCues(fold("Abrechnung Ihrer Firmenkreditkarte")),
                ElementsAre("kreditkarte"));
    // One word may yield several cues, as each is looked for on its own: "kreditkartenabrechnung"
    // also contains "kreditkarte" and "kartenabrechnung". Code that counts matches must allow for
    // one printed word counting three times.
    EXPECT_THAT(ColumnDetector::matchedCardCues(fold("Kreditkartenabrechnung M\u00E4rz")),
                ElementsAre("kreditkarte", "kartenabrechnung", "kreditkartenabrechnung"));
    EXPECT_THAT(ColumnDetector::matchedCardCues(fold("F\u00F6retagskreditkort")), ElementsAre("kreditkort"));
    // Other cues stay whole words.
    EXPECT_THAT(ColumnDetector::matchedCardCues(fold("Revisaldo Visakarte")), ElementsAre());
}

TEST(ColumnDetectorTest, FingerprintsTheHeaderWords) {
    const auto columns = [](const Cells& headers) { return table(headers, {}).columns; };
    // Words within a header are joined by "_", headers by "|", and the number of columns follows
    // "#". The same headers in another order, or with one more column, therefore give another
    // fingerprint.
    EXPECT_EQ(ColumnDetector::fingerprint(columns({"Date", "Description", "Amount (EUR)", "Balance"})),
              "date|description|amount_eur|balance#4");
    // A header without words still keeps its place between the bars, and digits are dropped, so
    // "Beløp 2024" and a "Beløp 2025" would share a fingerprint. Once no header has a word, as in
    // the next line, "noheader" stands for all of them, though the count remains.
    EXPECT_EQ(ColumnDetector::fingerprint(columns({"Dato", "", "Beløp 2024"})), "dato||belop#3");
    EXPECT_EQ(ColumnDetector::fingerprint(columns({"", "2024", " ", "***", "١٢"})), "noheader#5");
    EXPECT_EQ(ColumnDetector::fingerprint(columns({})), "noheader#0");
}

// Roles.

TEST(ColumnDetectorTest, FindsEveryRoleOfAHeaderlessTableFromItsCells) {
    // With blank headers the cells are the sole evidence. Twenty rows run from 13 to 28 March and
    // then from 1 to 4 March, so most of the days rule out the month-first order.
    const LayoutMapping mapping =
        ColumnDetector::detect(table({"", "", "", ""}, ledgerRows(20)), std::nullopt);
    EXPECT_THAT(mapping.roles, ElementsAre(Role::date, Role::description, Role::amount, Role::balance));
    EXPECT_EQ(mapping.fingerprint, "noheader#4");
    EXPECT_EQ(mapping.dateOrder, DateOrder::dmy);
    EXPECT_EQ(mapping.numberStyle, NumberStyle::point);
    EXPECT_FALSE(mapping.invertSign);
    // Each row prints its own year and there are no loose lines, so there is nothing a default
    // year would be needed for.
    EXPECT_EQ(mapping.defaultYear, std::nullopt);
}

TEST(ColumnDetectorTest, PairsAlternatingMoneyColumnsAsDebitAndCredit) {
    // In both tables the two money columns look alike cell by cell, and how often they are filled
    // together decides. When they alternate, the left is the debit and the right the credit;
    // otherwise the left is the amount and the right the balance.
    const Cells headers{"", "", "", ""};
    EXPECT_THAT(ColumnDetector::detect(table(headers, pairRows(20, 0)), std::nullopt).roles,
                ElementsAre(Role::date, Role::description, Role::debit, Role::credit));
    // Both cells filled in every fifth row: more than one row in ten.
    EXPECT_THAT(ColumnDetector::detect(table(headers, pairRows(20, 5)), std::nullopt).roles,
                ElementsAre(Role::date, Role::description, Role::amount, Role::balance));
}

TEST(ColumnDetectorTest, TakesTheLastOfThreeMoneyColumnsAsTheBalance) {
    const Cells headers{"", "", "", "", ""};
    EXPECT_THAT(ColumnDetector::detect(table(headers, pairRows(20, 0, true)), std::nullopt).roles,
                ElementsAre(Role::date, Role::description, Role::debit, Role::credit, Role::balance));
    // Here half of the rows fill both of the first two money columns, so these are no pair. The
    // first becomes the amount, the last stays the balance, and the one between them has no role
    // left to take.
    EXPECT_THAT(ColumnDetector::detect(table(headers, pairRows(20, 2, true)), std::nullopt).roles,
                ElementsAre(Role::date, Role::description, Role::amount, Role::ignore, Role::balance));
}

TEST(ColumnDetectorTest, OrdersBookingAndValueDates) {
    std::vector<Cells> rows;
    for (int index = 0; index < 10; ++index) {
        // The two date columns are a day apart, 13 and 14 March in the first row, and vary alike.
        // The cells cannot tell them apart, so each result below comes from the headers or,
        // failing that, from the order of the columns.
        rows.push_back(
            {day(index + 12), day(index + 13), "Card payment " + std::to_string(index), money(index - 5)});
    }
    const auto roles = [&](const Cells& headers) {
        return ColumnDetector::detect(table(headers, rows), std::nullopt).roles;
    };
    EXPECT_THAT(roles({"Date", "Value date", "Text", "Amount"}),
                ElementsAre(Role::date, Role::valueDate, Role::description, Role::amount));
    EXPECT_THAT(roles({"Valuta", "Buchungstag", "Text", "Amount"}),
                ElementsAre(Role::valueDate, Role::date, Role::description, Role::amount));
    EXPECT_THAT(roles({"Date", "Date", "Text", "Amount"}),
                ElementsAre(Role::date, Role::valueDate, Role::description, Role::amount));
    EXPECT_THAT(roles({"", "", "", ""}),
                ElementsAre(Role::date, Role::valueDate, Role::description, Role::amount));
    // One header is enough to settle both columns: "Valuta" claims the value date, so the
    // unlabelled column beside it becomes the date although it stands second.
    EXPECT_THAT(roles({"Valuta", "", "", ""}),
                ElementsAre(Role::valueDate, Role::date, Role::description, Role::amount));
}

TEST(ColumnDetectorTest, TellsHeadersThatNameAnotherDate) {
    // These headers contain a date word and would score as a date column, but they date the
    // statement, the period or the record and not the transaction. "Value date" is in the other
    // list since it has a role of its own.
    for (const std::string_view header :
         {"Period start date", "Statement date", "Date created", "Creation date", "Due date", "End date"}) {
        EXPECT_TRUE(ColumnDetector::namesAnotherDate(header)) << header;
    }
    for (const std::string_view header : {"Date",
                                          "Transaction date",
                                          "Booking date",
                                          "Posting date",
                                          "Txn date",
                                          "Value date",
                                          "Datum",
                                          ""}) {
        EXPECT_FALSE(ColumnDetector::namesAnotherDate(header)) << header;
    }
}

TEST(ColumnDetectorTest, GivesTheDateRoleToTheTransactionsOwnDate) {
    // Column 0 holds 01/03/2024 on every row, column 1 the transactions' days.
    const auto rows = [](bool firstVaries, int count = 10) {
        std::vector<Cells> list;
        // The second column always runs from 13 March on. The first is either 1 March throughout,
        // as a period's start would be, or 1 March onwards, so `firstVaries` decides whether the
        // cells themselves give the column away.
        for (int index = 0; index < count; ++index) {
            list.push_back({firstVaries ? day(index) : day(0),
                            day(index + 12),
                            "Card payment " + std::to_string(index),
                            money(index - 5)});
        }
        return list;
    };
    const auto roles = [&](const Cells& headers, bool firstVaries) {
        return ColumnDetector::detect(table(headers, rows(firstVaries)), std::nullopt).roles;
    };
    const auto secondIsTheDate = ElementsAre(Role::valueDate, Role::date, Role::description, Role::amount);
    const auto firstIsTheDate = ElementsAre(Role::date, Role::valueDate, Role::description, Role::amount);
    // A header that names another date loses the role to a transaction date whether or not its
    // cells vary. Between headers that say the same or nothing, the cells decide: a single day on
    // every row cannot be the transactions' date.
    EXPECT_THAT(roles({"Period start date", "Transaction date", "Text", "Amount"}, false), secondIsTheDate);
    EXPECT_THAT(roles({"Period start date", "Transaction date", "Text", "Amount"}, true), secondIsTheDate);
    EXPECT_THAT(roles({"Date", "Date", "Text", "Amount"}, false), secondIsTheDate);
    EXPECT_THAT(roles({"", "", "Text", "Amount"}, false), secondIsTheDate);
    // A value date never takes the role, nor does a date that names another over a single day.
    EXPECT_THAT(roles({"Date", "Value date", "Text", "Amount"}, false), firstIsTheDate);
    EXPECT_THAT(roles({"Booking date", "Value date", "Text", "Amount"}, false), firstIsTheDate);
    EXPECT_THAT(roles({"Date", "Due date", "Text", "Amount"}, false), firstIsTheDate);
    // With equal headers and both columns varying there is no evidence against the first, so the
    // leftmost column keeps the date.
    EXPECT_THAT(roles({"Date", "Date", "Text", "Amount"}, true), firstIsTheDate);
    // Two rows are no list over many days.
    EXPECT_THAT(ColumnDetector::detect(table({"", "", "Text", "Amount"}, rows(false, 2)), std::nullopt).roles,
                firstIsTheDate);
}

TEST(ColumnDetectorTest, LetsTheCellsRefuseAHeaderRole) {
    std::vector<Cells> rows = ledgerRows(12);
    // The added column stands under "Saldo" but holds words, so it cannot be the balance. The role
    // passes to the blank header before it, whose cells are money, and "Saldo" ends up with no
    // role.
    for (Cells& row : rows) row.push_back("Groceries and household");
    EXPECT_THAT(
        ColumnDetector::detect(table({"Date", "Text", "Amount", "", "Saldo"}, rows), std::nullopt).roles,
        ElementsAre(Role::date, Role::description, Role::amount, Role::balance, Role::ignore));

    // «Details» over amounts loses its description role and becomes the balance beside a labelled
    // amount; a header outside every vocabulary never does.
    EXPECT_THAT(
        ColumnDetector::detect(table({"Date", "Text", "Amount", "Details"}, ledgerRows(12)), std::nullopt)
            .roles,
        ElementsAre(Role::date, Role::description, Role::amount, Role::balance));
    // The cells are those of the case before, and only the header differs. A blank header leaves
    // the role to the cells, but a header that says something unknown keeps its column out of the
    // balance.
    EXPECT_THAT(
        ColumnDetector::detect(table({"Date", "Text", "Amount", "Fees"}, ledgerRows(12)), std::nullopt).roles,
        ElementsAre(Role::date, Role::description, Role::amount, Role::ignore));
}

TEST(ColumnDetectorTest, KeepsForeignAmountsOutOfEveryMoneyRole) {
    // The foreign header stands over the signed amounts, the column that looks most like the
    // amount, and still has to be ignored. "Amount" then stands over the balances and takes its
    // role from its header.
    for (const std::string header : {"Original amount", "Exchange rate", "Original amount (USD)"}) {
        SCOPED_TRACE(header);
        const LayoutMapping mapping =
            ColumnDetector::detect(table({"Date", "Text", header, "Amount"}, ledgerRows(12)), std::nullopt);
        EXPECT_THAT(mapping.roles, ElementsAre(Role::date, Role::description, Role::ignore, Role::amount));
        // Here the only other money column has no header. It becomes the amount and not the
        // balance, so the foreign column must not count as an amount already found.
        const LayoutMapping alone =
            ColumnDetector::detect(table({"Date", "Text", header, ""}, ledgerRows(12)), std::nullopt);
        EXPECT_THAT(alone.roles, ElementsAre(Role::date, Role::description, Role::ignore, Role::amount));
    }
}

// A rate column filled on one row of eleven made its rate the statement's only money with a fraction:
// the amounts, whole numbers, were then no money at all.
TEST(ColumnDetectorTest, TakesNoFractionEvidenceFromAForeignAmountColumn) {
    std::vector<Cells> rows;
    for (int index = 0; index < 11; ++index) {
        // The amounts run from -4000 to 6000 as whole numbers, and "1.0832" in the fifth row is
        // the only text with a fraction in the table.
        rows.push_back({day(index + 12),
                        "Trade " + std::to_string(index),
                        index == 4 ? "1.0832" : "",
                        std::to_string(index * 1000 - 4000)});
    }
    EXPECT_THAT(ColumnDetector::detect(table({"Date", "Text", "FX", "Net"}, rows), std::nullopt).roles,
                ElementsAre(Role::date, Role::description, Role::ignore, Role::amount));
    // The counterpart: "Fee" is no foreign header, so its fraction does count. Whole numbers are
    // then no longer taken as money, and "Net" loses the amount to a column with a single filled
    // cell.
    EXPECT_THAT(ColumnDetector::detect(table({"Date", "Text", "Fee", "Net"}, rows), std::nullopt).roles,
                ElementsAre(Role::date, Role::description, Role::amount, Role::ignore));
}

TEST(ColumnDetectorTest, TurnsAReferenceHeaderOverDatesIntoTheDate) {
    std::vector<Cells> rows;
    for (int index = 0; index < 10; ++index)
        rows.push_back({day(index + 12), "Shop " + std::to_string(index), money(index + 1)});
    // "Posted reference" scores as a reference, since that is its longer phrase, yet "posted" lets
    // the dates below win. The plain "Reference" in the next check has nothing that hints at a
    // date and keeps its role over the very same cells.
    EXPECT_THAT(
        ColumnDetector::detect(table({"Posted reference", "Text", "Amount"}, rows), std::nullopt).roles,
        ElementsAre(Role::date, Role::description, Role::amount));
    EXPECT_THAT(ColumnDetector::detect(table({"Reference", "Text", "Amount"}, rows), std::nullopt).roles,
                ElementsAre(Role::reference, Role::description, Role::amount));
}

TEST(ColumnDetectorTest, RequiresFractionsOfMoneyColumnsOnlyWhenSomeColumnHasThem) {
    std::vector<Cells> integers;
    std::vector<Cells> mixed;
    for (int index = 0; index < 12; ++index) {
        // All the numbers have far fewer than eight digits, so both columns can pass as amounts
        // without a fraction.
        integers.push_back({day(index + 12),
                            "Rent share " + std::to_string(index),
                            std::to_string(index * 10 - 40),
                            std::to_string(900 + index)});
        // Only the amounts change, from "-40" to "-40.50". This one column with fractions makes
        // them the mark of money, and the whole numbers 900 to 911, a balance in the table above,
        // are ignored.
        mixed.push_back({day(index + 12),
                         "Rent share " + std::to_string(index),
                         money(index * 10 - 40),
                         std::to_string(900 + index)});
    }
    EXPECT_THAT(ColumnDetector::detect(table({"", "", "", ""}, integers), std::nullopt).roles,
                ElementsAre(Role::date, Role::description, Role::amount, Role::balance));
    EXPECT_THAT(ColumnDetector::detect(table({"", "", "", ""}, mixed), std::nullopt).roles,
                ElementsAre(Role::date, Role::description, Role::amount, Role::ignore));
}

TEST(ColumnDetectorTest, GivesTheLongestTextColumnTheDescription) {
    std::vector<Cells> rows;
    for (int index = 0; index < 10; ++index) {
        // "POS" has 3 characters and "Supermarket purchase 0" has 22. The longer column wins
        // although the shorter stands first, so the order of the columns does not decide here.
        rows.push_back(
            {day(index + 12), "POS", "Supermarket purchase " + std::to_string(index), money(index - 4)});
    }
    EXPECT_THAT(ColumnDetector::detect(table({"", "", "", ""}, rows), std::nullopt).roles,
                ElementsAre(Role::date, Role::ignore, Role::description, Role::amount));
}

TEST(ColumnDetectorTest, DetectsNothingInATableWithoutColumns) {
    // An empty table must pass through detection without a column or row being touched, and it
    // yields the defaults: number style with a point and no change of sign.
    const LayoutMapping mapping = ColumnDetector::detect(StatementTable{}, std::nullopt);
    EXPECT_TRUE(mapping.roles.empty());
    EXPECT_EQ(mapping.fingerprint, "noheader#0");
    EXPECT_EQ(mapping.numberStyle, NumberStyle::point);
    EXPECT_FALSE(mapping.invertSign);
}

// Date order, separator, sign and year.

TEST(ColumnDetectorTest, LetsThePrintedPeriodDecideAnAmbiguousDateOrder) {
    // No day or month in these dates is above 12 in the first checks, so the cells alone fit both
    // orders. The period is a loose line of the table, not a StatementInfo, and so has to be found
    // by reading the text.
    const auto order = [](const Cells& dates, std::string_view period) {
        std::vector<Cells> rows;
        for (const std::string& date : dates) rows.push_back({date, "Coffee shop", "-3.50"});
        return ColumnDetector::detect(
                   table({"Date", "Text", "Amount"}, rows, {"Statement", std::string(period)}), std::nullopt)
            .dateOrder;
    };
    EXPECT_EQ(order({"03/04/2024", "05/04/2024", "11/04/2024"}, "01.04.2024 - 30.04.2024"), DateOrder::dmy);
    // Month-first, the dates are 3, 5 and 11 April and all lie in the period. Day-first they are 4
    // March, 4 May and 4 November, of which just 4 May is close enough to the end of April to
    // count.
    EXPECT_EQ(order({"04/03/2024", "04/05/2024", "04/11/2024"}, "01.04.2024 - 30.04.2024"), DateOrder::mdy);
    // Three in four inside the window is not enough: the inferred order stands.
    EXPECT_EQ(order({"04/03/2024", "04/05/2024", "04/11/2024", "06/10/2024"}, "01.04.2024 - 30.04.2024"),
              DateOrder::dmy);
}

TEST(ColumnDetectorTest, PlacesDatesWithoutAYearInTheCurrentYearForThePeriod) {
    const platform::FixedClock fixed(midJune2025);
    const platform::ScopedClock scoped(fixed);
    std::vector<Cells> rows;
    for (const std::string date : {"04/03", "04/05", "04/11"}) rows.push_back({date, "Coffee shop", "-3.50"});
    const auto orderWith = [&](std::string_view period) {
        return ColumnDetector::detect(table({"Date", "Text", "Amount"}, rows, {std::string(period)}),
                                      std::nullopt)
            .dateOrder;
    };
    // The missing year comes from the clock and not from the period. Month-first the dates are 3,
    // 5 and 11 April 2025, inside this period but a year away from the one in the next line, where
    // the inferred day-first order stands.
    EXPECT_EQ(orderWith("01.04.2025 - 30.04.2025"), DateOrder::mdy);
    EXPECT_EQ(orderWith("01.04.2024 - 30.04.2024"), DateOrder::dmy);
}

TEST(ColumnDetectorTest, LetsTheOtherLinesDecideTheDecimalSeparator) {
    std::vector<Cells> rows;
    // "1,234" can be 1234 or a little over 1, and every row is the same, so the cells cannot
    // decide. A loose line with both marks can: in "1.234,56" the last mark is the decimal one.
    // Without such a line the point is assumed.
    for (int index = 0; index < 5; ++index) rows.push_back({day(index + 12), "Salary", "1,234"});
    const auto separator = [&](const Cells& lines) {
        return ColumnDetector::detect(table({"Date", "Text", "Amount"}, rows, lines), std::nullopt)
            .numberStyle.decimalSeparator;
    };
    EXPECT_EQ(separator({"Balance 1.234,56"}), ",");
    EXPECT_EQ(separator({"Balance 1,234.56"}), ".");
    EXPECT_EQ(separator({"Nothing to vote"}), ".");

    // "1.234,50" settles the separator by itself, so the loose line that says the opposite must
    // not overrule the cells.
    std::vector<Cells> commaRows;
    for (int index = 0; index < 5; ++index) commaRows.push_back({day(index + 12), "Salary", "1.234,50"});
    EXPECT_EQ(ColumnDetector::detect(table({"Date", "Text", "Amount"}, commaRows, {"Balance 1,234.56"}),
                                     std::nullopt)
                  .numberStyle.decimalSeparator,
              ",");
}

// The positive amounts come first, 3.99 and up, and then the negative ones from -(positive + 100)
// on, so cardRows(40, 3) ends with -140.99, -141.99 and -142.99. Only the counts of each sign
// matter to the tests, not the sums.
std::vector<Cells> cardRows(int positive, int negative) {
    std::vector<Cells> rows;
    for (int index = 0; index < positive + negative; ++index) {
        const int units = index < positive ? index + 3 : -(index + 100);
        rows.push_back({day(index + 12), "Merchant " + std::to_string(index), money(units, 99)});
    }
    return rows;
}

TEST(ColumnDetectorTest, FlipsTheSignsOfACardStatementThatPrintsSpendingPositive) {
    const Cells headers{"Date", "Description", "Amount"};
    // Two conditions have to meet for a flip: evidence of a card in the loose lines, and more
    // positive than negative amounts. The defaults of 40 against 3 meet the second, so most calls
    // vary the first alone.
    const auto invert = [&](const Cells& lines, int positive = 40, int negative = 3) {
        return ColumnDetector::detect(table(headers, cardRows(positive, negative), lines), std::nullopt)
            .invertSign;
    };
    EXPECT_TRUE(invert({"Card account", "Credit limit 5,000.00"}));
    EXPECT_FALSE(invert({"Card account", "Credit limit: 5,000.00"}));
    EXPECT_FALSE(invert({"VISA"}));
    // "VISA" alone did not suffice, but "purchases" as a second weak cue backs it. In the next
    // check the card evidence is strong while the signs stand 3 to 3, and a tie does not flip.
    EXPECT_TRUE(invert({"VISA", "Purchases 1,234.00"}));
    EXPECT_FALSE(invert({"Credit limit 5,000.00"}, 3, 3));
    EXPECT_FALSE(invert({"Current account"}));

    // The same card statement with money out and money in apart keeps its signs.
    std::vector<Cells> pairs;
    // Each amount moves to the column for its side, and a negative one loses its minus sign. The
    // columns themselves then tell the direction, so flipping the sign would turn every booking
    // round.
    for (const Cells& row : cardRows(40, 3))
        pairs.push_back({row[0],
                         row[1],
                         row[2].starts_with("-") ? "" : row[2],
                         row[2].starts_with("-") ? row[2].substr(1) : ""});
    const LayoutMapping split = ColumnDetector::detect(
        table({"Date", "Description", "Debit", "Credit"}, pairs, {"Credit limit 5,000.00"}), std::nullopt);
    EXPECT_THAT(split.roles, ElementsAre(Role::date, Role::description, Role::debit, Role::credit));
    EXPECT_FALSE(split.invertSign);
}

TEST(ColumnDetectorTest, CountsMarkedAmountsOnlyAsNegatives) {
    std::vector<Cells> rows;
    // Two plain amounts stand against two negative ones. Were the three marked CR counted as
    // positive, it would be five against two and the signs would flip.
    for (const std::string amount : {"5.00", "5.00", "12.00 CR", "12.00 CR", "12.00 CR", "-1.00", "-1.00"}) {
        rows.push_back({day(static_cast<int>(rows.size()) + 12), "Shop", amount});
    }
    // Credits marked CR read as positive but do not count as unmarked spending: 2 against 2.
    EXPECT_FALSE(
        ColumnDetector::detect(table({"Date", "Text", "Amount"}, rows, {"Credit limit 900.00"}), std::nullopt)
            .invertSign);
}

TEST(ColumnDetectorTest, TakesACardNumberAsCardEvidence) {
    const auto invert = [](std::string_view accountNumber) {
        // The table has no loose lines and ten positive amounts against two, so the account number
        // is the only evidence of a card and alone decides the result.
        const StatementInfo info{.accountNumber = std::string(accountNumber)};
        return ColumnDetector::detect(table({"Date", "Description", "Amount"}, cardRows(10, 2)), info)
            .invertSign;
    };
    // The accepted numbers have sixteen places in groups of four or fifteen in groups of 4, 6 and
    // 5, with some of the digits masked by "*" or "X" or none at all.
    EXPECT_TRUE(invert("**** **** **** 1234"));
    EXPECT_TRUE(invert("XXXX XXXX XXXX 1234"));
    EXPECT_TRUE(invert("1234 5678 9012 3456"));
    EXPECT_TRUE(invert("3782 822463 10005"));
    EXPECT_TRUE(invert("5232 **** **** 7719"));  // Issue 78: the first four shown too
    EXPECT_TRUE(invert("3782 XXXXXX X0005"));
    EXPECT_FALSE(invert("•••• 1234"));
    // This number also has sixteen digits, but it begins with letters and is grouped otherwise, so
    // counting digits alone would not do. The masked number above it shows just one group before
    // its last four digits.
    EXPECT_FALSE(invert("AB12 3456 7890 1234 56"));
    EXPECT_FALSE(invert("12345678"));
}

TEST(ColumnDetectorTest, TakesTheDefaultYearFromThePeriodOrTheOtherLines) {
    // 2024 is found twice, in "Statement 2024" and "Page 2024/1", and 2023 once, in the printed
    // date. "Since 2023" does not count, or the two years would be level, and "ID 120245" holds
    // 2024 only within a longer number.
    const StatementTable years =
        table({"Date", "Text", "Amount"},
              {{"12.01.", "Rent", "-500.00"}},
              {"Statement 2024", "Printed 2023-01-05", "Page 2024/1", "Since 2023", "ID 120245"});
    EXPECT_EQ(ColumnDetector::detect(years, std::nullopt).defaultYear, 2024);

    // A known period comes before the loose lines, and its start before its end: 2023 is taken
    // though the period ends in 2024 and the lines favour 2024. An info without either date falls
    // back to the lines.
    const StatementInfo period{.periodStart = LocalDate{2023, 12, 28}, .periodEnd = LocalDate{2024, 1, 27}};
    EXPECT_EQ(ColumnDetector::detect(years, period).defaultYear, 2023);
    const StatementInfo endOnly{.periodEnd = LocalDate{2022, 1, 27}};
    EXPECT_EQ(ColumnDetector::detect(years, endOnly).defaultYear, 2022);
    EXPECT_EQ(ColumnDetector::detect(years, StatementInfo{}).defaultYear, 2024);

    // "Statement 1999" gives nothing though "Statement 2024" does, so a year from before 2000 is
    // not taken. "20241" has five digits and is no year followed by a 1.
    const StatementTable none = table({"Date"}, {{"12.01."}}, {"Statement 1999", "Account 20241"});
    EXPECT_EQ(ColumnDetector::detect(none, std::nullopt).defaultYear, std::nullopt);
}
TEST(ColumnDetectorTest, DatesRowsPrintedWithoutAYearByAnyDatePrintedWithOne) {
    const Cells headers{"Date", "Text", "Amount"};
    // An empty `year` means that none may be found, which matters as much as a right one: a wrong
    // default would date every row that prints no year. For the December case, 28.12.2023 is 27
    // days from the row's date and 28.01.2024 is 58, so 2023 wins.
    const struct {
        const char* name;
        std::vector<Cells> rows;
        Cells otherLines;
        std::optional<std::int64_t> year;
    } cases[] = {
        {"a two-digit year", {{"02 AUG", "Rent", "-500.00"}}, {"Statement date 28 AUG 23"}, 2023},
        // Each year once: the one whose date lies nearest the rows' month, not the later.
        {"a December statement and the next one's date",
         {{"01.12.", "Rent", "-500.00"}},
         {"Auszug vom 28.12.2023", "N\u00E4chster Auszug 28.01.2024"},
         2023},
        {"a year only in a row",
         {{"31.07.23", "Balance brought forward", ""}, {"02.08.", "Rent", "-500.00"}},
         {},
         2023},
        // Rows that print their years need none; years printed as often go to the later.
        {"rows with years",
         {{"02.08.2023", "Rent", "-500.00"}},
         {"Printed 05.01.2024", "Since 12.03.2023"},
         2024},
        // Issue 96: a time of day, a postcode and a date a description quotes are no year.
        {"a print time", {{"02 AUG", "Rent", "-500.00"}}, {"Printed 05 Aug 14:32"}, std::nullopt},
        {"a postcode", {{"02.08.", "Rent", "-500.00"}}, {"Meir 12, 2000 Antwerpen"}, std::nullopt},
        {"a quoted date", {{"02.08.", "Invoice 4411 of 28.07.2023", "-500.00"}}, {}, std::nullopt},
        {"a date an unquoted comma split", {{"Mar 3", " 2024", "-500.00"}}, {}, 2024},
        {"no year anywhere", {{"02.08.", "Rent", "-500.00"}}, {"Account 40918822"}, std::nullopt},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        EXPECT_EQ(
            ColumnDetector::detect(table(headers, each.rows, each.otherLines), std::nullopt).defaultYear,
            each.year);
    }
}

TEST(ColumnDetectorTest, CountsAYearOnlyWhereADateOrAStatementNumberPrintsIt) {
    // The years are listed as often as they are printed, so a period from March to March 2024
    // gives 2024 twice. The repeats have to stay, because the default year goes by how often a
    // year occurs.
    const struct {
        const char* line;
        std::vector<std::int64_t> years;
    } cases[] = {
        {"Kontoauszug vom 04.01.2025", {2025}},
        {"Statement period 01 Mar 2024 to 31 Mar 2024", {2024, 2024}},
        {"Zeitraum M\u00E4rz 2024", {2024}},
        {"Auszug 11/2025", {2025}},
        {"Page 2024/1", {2024}},
        {"Statement 2024", {2024}},
        {"Steuerjahr 2024", {2024}},
        {"Printed 05 Apr 2025 14:32", {2025}},
        {"Period 31/04/2024", {2024}},  // a misprinted day still dates the period's year
        // Numbers that only look like years, and a time of day.
        {"Kestrel BVBA, Meir 12, 2000 Antwerpen", {}},
        {"Grote Markt 1, 2011 RD Haarlem", {}},
        {"Rue du Lac 4, 2000 Neuch\u00E2tel", {}},
        {"BLZ 2010 0000", {}},
        {"1234567 2010", {}},
        {"Account 2001234567/2010", {}},
        {"Customer number 2019", {}},
        {"Branch 2010", {}},
        {"Since 2019", {}},
        {"2010", {}},  // a bank code under its label in a box
        {"IBAN BE71 2000 1234 5669", {}},
        {"Printed 05 Apr 20:15", {}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.line);
        // Four digits in the range of a year are not enough; their surroundings must form a date
        // or name a statement or page. "Statement 2024" counts and "Branch 2010" does not, and
        // "20:15" after "05 Apr" is neither 2015 nor 2020.
        EXPECT_EQ(ColumnDetector::statementYears(each.line, DateOrder::dmy), each.years);
    }
}
}  // namespace
}  // namespace mirovan
