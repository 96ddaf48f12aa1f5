/*
 * Feeds small hand-made rows and cell texts to the statement parser's row helpers and compares the
 * dates, amounts, balances, marker columns, account numbers and mended scan texts that come back.
 * The date reader carries state from one call to the next, so its tests depend on the order of
 * their rows, and where a whole column has to be weighed, settleYears sees the rows before
 * parseDate reads them. Amounts take two steps: one group of helpers looks across many rows to
 * find marker, repeating and conversion columns, and rowAmount then uses that knowledge on a
 * single row. Fraction digits are checked a second way, by comparing the scan with a regular
 * expression on awkward and random texts.
 */
#include <algorithm>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/analysis/StatementParserDetail.h"
#include "platform/Regex.h"
#include "platform/Unicode.h"
#include "tests/engine/analysis/StatementSheet.h"
#include "tests/support/Decimals.h"
#include "tests/support/RecordPrinters.h"

namespace mirovan {
namespace {
namespace detail = StatementParser::detail;
using platform::Decimal;
using Cells = std::vector<std::string>;

// Takes year, month, day, the reverse of the day-first texts in the tests: "03/01" is matched by
// day(2024, 1, 3).
LocalDate day(std::int64_t year, std::int64_t month, std::int64_t dayOfMonth) {
    return LocalDate{.year = year, .month = month, .day = dayOfMonth};
}

// Reads "03/01" as 3 January. Without a default year the reader has to find one from the period, a
// printed date or the clock, which is what most date tests are after.
LayoutMapping dayFirst(std::optional<std::int64_t> defaultYear = std::nullopt) {
    return LayoutMapping{.dateOrder = DateOrder::dmy, .defaultYear = defaultYear};
}

// Either end may be missing; a period with only an end takes a different year rule from one with
// both.
StatementInfo period(std::optional<LocalDate> start, std::optional<LocalDate> end) {
    return StatementInfo{.periodStart = start, .periodEnd = end};
}

// Dates and the year of year-less dates.

TEST(StatementParserRowsTest, TakesTheYearFromAPeriodAcrossNewYear) {
    // The period runs from 15 December 2023 to 14 January 2024, so a day and month fit it in one
    // year only: 3 January has to be 2024 and 28 December 2023.
    detail::DateReader reader(dayFirst(), period(day(2023, 12, 15), day(2024, 1, 14)));
    EXPECT_EQ(reader.parseDate("03/01"), day(2024, 1, 3));
    EXPECT_EQ(reader.parseDate("28/12"), day(2023, 12, 28));
    EXPECT_EQ(reader.parseDate("05/01/2022"), day(2022, 1, 5));  // a written year stands
}

TEST(StatementParserRowsTest, CountsTurnsOfTheYearWithoutAPeriod) {
    // With neither a layout year nor a period the reader falls back on today's year, so the clock
    // is held in 2024 for the length of the test; otherwise the expected years would change with
    // the day of the run.
    const ClockIn2024 clock;
    detail::DateReader reader(dayFirst(), {});
    EXPECT_EQ(reader.defaultYear(), 2024);
    // The order of the rows is part of the case. The step from 15/12 to 02/01 moves the year on
    // from 2024 to 2025. If 03/11/2024 were taken as the last month seen, 28/02 would look like
    // another new year and come out as 2026.
    const std::tuple<std::string_view, LocalDate> rows[] = {
        {"28/11", day(2024, 11, 28)},
        {"15/12", day(2024, 12, 15)},
        {"02/01", day(2025, 1, 2)},
        {"20/01", day(2025, 1, 20)},
        {"03/11/2024", day(2024, 11, 3)},  // a dated row leaves the last month alone
        {"28/02", day(2025, 2, 28)},       // so no second turn: the offset never goes back either
    };
    // One reader serves the whole list, because the turn of the year is remembered between calls.
    for (const auto& [text, expected] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(reader.parseDate(text), expected);
    }
}

TEST(StatementParserRowsTest, AppliesTheYearRulesToEveryRepeatOfADateText) {
    const ClockIn2024 clock;
    detail::DateReader reader(dayFirst(), {});
    // A text seen before must still pass through the year rules, not return its first answer:
    // "02/01" is 2025 after the first December and 2026 after the second. The impossible 31/02
    // gives no date, both times, and leaves the count of turns as it was, so 28/12 is still 2025.
    const std::tuple<std::string_view, std::optional<LocalDate>> rows[] = {
        {"15/12", day(2024, 12, 15)},
        {"15/12", day(2024, 12, 15)},
        {"02/01", day(2025, 1, 2)},  // the turn of the year, counted once
        {"02/01", day(2025, 1, 2)},
        {"31/02", std::nullopt},
        {"31/02", std::nullopt},
        {"28/12", day(2025, 12, 28)},
        {"02/01", day(2026, 1, 2)},  // a second turn
    };
    for (const auto& [text, expected] : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(reader.parseDate(text), expected);
    }
}

TEST(StatementParserRowsTest, PutsMonthsLongAfterThePeriodEndInTheYearBefore) {
    // Only the end is known, 14 January 2024, so its year is the default. A month seven or more
    // after the end's month is taken to lie before it, in 2023; a difference of six is not enough.
    detail::DateReader reader(dayFirst(), period(std::nullopt, day(2024, 1, 14)));
    EXPECT_EQ(reader.defaultYear(), 2024);
    EXPECT_EQ(reader.parseDate("20/08"), day(2023, 8, 20));  // 8 − 1 = 7
    EXPECT_EQ(reader.parseDate("20/07"), day(2024, 7, 20));  // 6: the turn-of-year rule, no turn after August

    // A layout's default year turns the period-end rule off and is used before the end's year.
    detail::DateReader withYear(dayFirst(2021), period(std::nullopt, day(2024, 1, 14)));
    EXPECT_EQ(withYear.parseDate("20/08"), day(2021, 8, 20));
}

TEST(StatementParserRowsTest, EndsRowsWithoutAYearByTheStatementsDateOrToday) {
    // Issue 96: counted on from the statement's year, December rows of a January statement came
    // after its date, and rows with only the clock's year after today (the clock is at June 2024).
    const ClockIn2024 clock;
    // Each case is a whole statement with its sources for the year. In the first, the layout says
    // 2024 and the statement is dated 5 January 2024, so 28/12 in 2024 would fall after the
    // statement and has to go back to 2023, while 02/01 stays in 2024.
    const struct {
        const char* name;
        LayoutMapping mapping;
        StatementInfo info;
        // A date found in the statement's own lines, handed to the reader apart from the period.
        // In the case that sets it, 4 January 2025 moves 23/12 back to 2024 although the layout's
        // default year is 2025.
        std::optional<LocalDate> printed;
        // In the order the statement lists them, which may be oldest or newest first; both orders
        // must give the same years.
        std::vector<std::string> texts;
        std::vector<LocalDate> dates;
        // The years that rest on the clock alone, once each and in ascending order even when the
        // rows run newest first. Empty as soon as the layout, the period or a printed date
        // supplies the year.
        std::vector<std::int64_t> guessed;
    } cases[] = {
        {"a statement dated in January",
         dayFirst(2024),
         period(std::nullopt, day(2024, 1, 5)),
         std::nullopt,
         {"28/12", "30/12", "02/01", "04/01"},
         {day(2023, 12, 28), day(2023, 12, 30), day(2024, 1, 2), day(2024, 1, 4)},
         {}},
        {"newest first",
         dayFirst(2024),
         period(std::nullopt, day(2024, 1, 5)),
         std::nullopt,
         {"04/01", "02/01", "30/12", "28/12"},
         {day(2024, 1, 4), day(2024, 1, 2), day(2023, 12, 30), day(2023, 12, 28)},
         {}},
        {"a date the lines print",
         dayFirst(2025),
         {},
         day(2025, 1, 4),
         {"23/12", "03/01"},
         {day(2024, 12, 23), day(2025, 1, 3)},
         {}},
        {"only the clock",
         dayFirst(),
         {},
         std::nullopt,
         {"22/12", "30/12", "12/01"},
         {day(2023, 12, 22), day(2023, 12, 30), day(2024, 1, 12)},
         {2023, 2024}},
        {"only the clock, newest first",
         dayFirst(),
         {},
         std::nullopt,
         {"12/01", "02/01", "22/12"},
         {day(2024, 1, 12), day(2024, 1, 2), day(2023, 12, 22)},
         {2023, 2024}},
        {"only the clock, after today's month",
         dayFirst(),
         {},
         std::nullopt,
         {"10/07", "20/07"},
         {day(2023, 7, 10), day(2023, 7, 20)},
         {2023}},
        // Neighbours that keep their year.
        {"a December statement",
         dayFirst(2024),
         period(std::nullopt, day(2024, 12, 31)),
         std::nullopt,
         {"02/12", "31/12"},
         {day(2024, 12, 2), day(2024, 12, 31)},
         {}},
        {"a period of November and December",
         dayFirst(2024),
         period(day(2024, 11, 15), day(2024, 12, 14)),
         std::nullopt,
         {"16/11", "13/12"},
         {day(2024, 11, 16), day(2024, 12, 13)},
         {}},
        {"a period from November to February",
         dayFirst(2023),
         period(day(2023, 11, 1), day(2024, 2, 29)),
         std::nullopt,
         {"20/11", "15/12", "10/01", "05/02"},
         {day(2023, 11, 20), day(2023, 12, 15), day(2024, 1, 10), day(2024, 2, 5)},
         {}},
        {"a year of rows",
         dayFirst(2023),
         period(std::nullopt, day(2023, 12, 31)),
         std::nullopt,
         {"03/01", "15/06", "20/12"},
         {day(2023, 1, 3), day(2023, 6, 15), day(2023, 12, 20)},
         {}},
        {"only the clock, before today",
         dayFirst(),
         {},
         std::nullopt,
         {"02/03", "15/05"},
         {day(2024, 3, 2), day(2024, 5, 15)},
         {2024}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        std::vector<TableRow> rows;
        // Each text becomes a row of a single cell, which is why column 0 is the only date column
        // below.
        for (const std::string& text : each.texts) rows.push_back(TableRow{.cells = {text}});
        detail::DateReader reader(each.mapping, each.info, each.printed);
        const std::vector<std::size_t> dateColumns{0};
        // Has to come before the first parseDate: the year of a row can depend on rows further
        // down, as in a newest-first list, where January stands above the December before it.
        reader.settleYears(rows, dateColumns);
        std::vector<LocalDate> dates;
        // A text that gives no date becomes a default LocalDate, so the lists keep the same length
        // and the comparison shows which row failed.
        for (const std::string& text : each.texts)
            dates.push_back(reader.parseDate(text).value_or(LocalDate{}));
        EXPECT_EQ(dates, each.dates);
        EXPECT_EQ(reader.guessedYears(), each.guessed);
    }
}

TEST(StatementParserRowsTest, RefusesDatesThatAreNoCalendarDay) {
    detail::DateReader reader(dayFirst(2024), {});
    EXPECT_EQ(reader.parseDate("31/02"), std::nullopt);
    // The written year decides here: 2023 has no 29 February, although the default year 2024 has
    // one.
    EXPECT_EQ(reader.parseDate("29/02/2023"), std::nullopt);
    // A real calendar day, refused for its early year alone.
    EXPECT_EQ(reader.parseDate("01/01/1899"), std::nullopt);
    EXPECT_EQ(reader.parseDate("n/a"), std::nullopt);
    // Without a written year the check uses the default year, and 2024 is a leap year.
    EXPECT_EQ(reader.parseDate("29/02"), day(2024, 2, 29));
}

// Cells.

TEST(StatementParserRowsTest, ReadsCellsPastTheEndOfAShortRowAsEmpty) {
    // The blanks and the line break around the date must be gone from what cellText returns.
    const Cells cells{" 01/02 \n", "Coffee"};
    EXPECT_EQ(detail::cellText(cells, 0), "01/02");
    EXPECT_EQ(detail::cellText(cells, 5), "");
    const std::vector<std::size_t> indices{3, 1, 0};
    // The result follows the order of the indices, not of the columns, and keeps an empty text for
    // the missing column 3, so positions in both lists still match.
    EXPECT_EQ(detail::cellTexts(indices, cells), (Cells{"", "Coffee", "01/02"}));
    // Joining skips the empty text of column 3, so no blank stands in front of "Coffee".
    EXPECT_EQ(detail::joinedCells(cells, indices), "Coffee 01/02");
    // Unlike joinedCells, lineText keeps empty cells: the two blanks show that a cell stood
    // between "a" and "b".
    EXPECT_EQ(detail::lineText(TableRow{.cells = {"a", "", "b"}}), "a  b");
    // A row that carries its own text is quoted by it, not by its cells.
    EXPECT_EQ(detail::lineText(TableRow{.cells = {"a"}, .text = "own text"}), "own text");
}

// Amounts, markers and balances.

struct AmountCase {
    std::string_view name{};
    // Shorter lists are allowed, since cells past the end read as empty.
    Cells cells{};  // amount, marker, debit, credit
    bool invertSign = false;
    // The direction given by the section the row stands in, "1" or "-1"; left out when no section
    // gives one.
    std::optional<std::string_view> sectionSign{};
    // The signed result; left out when no cell gives a figure, which is not the same as zero.
    std::optional<std::string_view> amount{};
    // Says that a filled money cell could not be read. It can be set together with an amount:
    // "abc" beside a credit of 3.00 gives 3.00 and still reports the bad cell.
    bool unreadable = false;
    // True when a marker column or the section settled the sign. A DR or CR inside the amount
    // cell, or a minus of its own, leaves it false.
    bool signFinal = false;
};

TEST(StatementParserRowsTest, SignsTheRowAmount) {
    // Debits count as minus and credits as plus whatever sign they are written with, so a debit of
    // (10.00) gives -10.00 and a credit of -5.00 gives 5.00. The columns are then summed: 1.00 -
    // 0.25 + 0.10 = 0.85. A marker column outranks the section, and the section gives way to a
    // sign in the amount itself.
    const AmountCase cases[] = {
        {.name = "DR mark", .cells = {"12.00 DR"}, .amount = "-12.00"},
        {.name = "DR mark, flipped", .cells = {"12.00 DR"}, .invertSign = true, .amount = "12.00"},
        {.name = "CR mark, flipped", .cells = {"12.00 CR"}, .invertSign = true, .amount = "-12.00"},
        {.name = "marker column", .cells = {"45.00", "CR."}, .amount = "45.00", .signFinal = true},
        {.name = "debit marker column", .cells = {"45.00", "dbt"}, .amount = "-45.00", .signFinal = true},
        {.name = "no marker", .cells = {"45.00", "x"}, .amount = "45.00"},
        {.name = "section", .cells = {"45.00"}, .sectionSign = "-1", .amount = "-45.00", .signFinal = true},
        {.name = "marker beats section",
         .cells = {"45.00", "cr"},
         .sectionSign = "-1",
         .amount = "45.00",
         .signFinal = true},
        {.name = "own sign beats section", .cells = {"-45.00"}, .sectionSign = "1", .amount = "-45.00"},
        {.name = "debit and credit", .cells = {"", "", "10.00", "2.50"}, .amount = "-7.50"},
        {.name = "signed debit", .cells = {"", "", "(10.00)"}, .amount = "-10.00"},
        {.name = "signed credit", .cells = {"", "", "", "-5.00"}, .amount = "5.00"},
        {.name = "all columns add", .cells = {"1.00", "", "0.25", "0.10"}, .amount = "0.85"},
        {.name = "unreadable amount", .cells = {"abc"}, .unreadable = true},
        {.name = "unreadable debit", .cells = {"", "", "abc"}, .unreadable = true},
        {.name = "unreadable beside a readable",
         .cells = {"abc", "", "", "3.00"},
         .amount = "3.00",
         .unreadable = true},
        {.name = "nothing", .cells = {"", "", "", ""}},
    };
    const std::vector<ColumnRole> roles{
        ColumnRole::amount, ColumnRole::ignore, ColumnRole::debit, ColumnRole::credit};
    // The marker column has the role ignore in the layout; rowAmount knows it only through this
    // list. No column is named as repeating, so every money cell counts in full.
    const detail::Columns columns{.amount = {0}, .debit = {2}, .credit = {3}, .markers = {1}};
    for (const AmountCase& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        LayoutMapping mapping{.roles = roles, .invertSign = testCase.invertSign};
        // Stays empty unless the case names a sign, because "no section" has to differ from both
        // directions.
        std::optional<Decimal> sectionSign;
        if (testCase.sectionSign) sectionSign = dec(*testCase.sectionSign);
        const auto result = detail::rowAmount(testCase.cells, columns, mapping, sectionSign);
        EXPECT_EQ(result.amount,
                  testCase.amount ? std::optional<Decimal>(dec(*testCase.amount)) : std::nullopt);
        EXPECT_EQ(result.unreadable, testCase.unreadable);
        EXPECT_EQ(result.signFinal, testCase.signFinal);
    }
}

// A signed amount column beside a debit and credit pair that repeats it (a Belgian bank's export),
// and an amount beside its copy in the account's currency (its card export), doubled and tripled
// every line.
TEST(StatementParserRowsTest, CountsAFigureThatSeveralMoneyCellsRepeatOnce) {
    // Adding the cells of the first row would give -6.80, and for an unsigned amount beside its
    // unsigned debit 3.40 - 3.40 = 0. A repeated figure therefore counts once and takes the
    // direction of the debit or credit column. With both amount cells empty, a debit and a credit
    // of 5,00 have no amount to repeat and cancel to 0.00.
    const std::tuple<std::string_view, Cells, std::string_view> cases[] = {
        // amount, amount in the account's currency, debit, credit
        {"debit repeats the amount", {"-3,40", "", "-3,40", ""}, "-3.40"},
        {"unsigned debit repeats it", {"-3,40", "", "3,40", ""}, "-3.40"},
        {"credit repeats the amount", {"1000,00", "", "", "1000,00"}, "1000.00"},
        {"unsigned amount takes the debit's direction", {"3,40", "", "3,40", ""}, "-3.40"},
        {"unsigned amount takes the credit's direction", {"3,40", "", "", "3,40"}, "3.40"},
        {"a copy and the debit repeat it", {"-12,50", "-12,50", "12,50", ""}, "-12.50"},
        {"a copy alone", {"-12,50", "-12,50", "", ""}, "-12.50"},
        // A row whose cells hold different parts of its money still adds them up.
        {"debit holds another part", {"10,00", "", "2,50", ""}, "7.50"},
        {"debit and credit of one size", {"", "", "5,00", "5,00"}, "0.00"},
    };
    // Column 0 is missing from the repeating list because it is the figure the others repeat.
    // Being listed is not enough to be left out: in the row with 10,00 and a debit of 2,50 the
    // sizes differ, so both count and give 7.50.
    const detail::Columns columns{.amount = {0, 1}, .debit = {2}, .credit = {3}, .repeating = {1, 2, 3}};
    const LayoutMapping mapping{
        .roles = {ColumnRole::amount, ColumnRole::amount, ColumnRole::debit, ColumnRole::credit},
        .numberStyle = NumberStyle::comma};
    for (const auto& [name, cells, amount] : cases) {
        SCOPED_TRACE(name);
        const auto result = detail::rowAmount(cells, columns, mapping, std::nullopt);
        EXPECT_EQ(result.amount, dec(amount));
        EXPECT_FALSE(result.unreadable);
        // A direction borrowed from the debit or credit column does not make the sign final; only
        // a marker or a section does.
        EXPECT_FALSE(result.signFinal);
    }
}

TEST(StatementParserRowsTest, FindsTheColumnsThatRepeatAnAmountByNineInTen) {
    const auto rowsOf = [](std::initializer_list<Cells> cells) {
        std::vector<TableRow> rows;
        for (const Cells& each : cells) rows.push_back(TableRow{.cells = each});
        return rows;
    };
    // amount, copy, debit, credit
    const detail::Columns columns{.amount = {0, 1}, .debit = {2}, .credit = {3}};
    // The debit and the credit are filled in one row each, and both still qualify: an empty cell
    // does not count against a column.
    std::vector<TableRow> repeats =
        rowsOf({{"-3,40", "-3,40", "-3,40", ""}, {"12,00", "12,00", "", "12,00"}});
    EXPECT_EQ(detail::repeatingColumns(columns, repeats, ","), (std::vector<std::size_t>{1, 2, 3}));

    // Charges beside the amount: money of their own, whatever one row shows.
    std::vector<TableRow> charges;
    // Only the last of the ten rows shows the same size as the amount, and a single match must not
    // turn a column of charges into a copy. Sizes are compared without their signs, as -100,00 and
    // 100,00 match.
    for (int index = 0; index < 10; ++index)
        charges.push_back(TableRow{.cells = {"-100,00", "", index == 9 ? "100,00" : "2,50", ""}});
    EXPECT_THAT(detail::repeatingColumns(columns, charges, ","), ::testing::IsEmpty());
    // Nine in ten repeat.
    for (std::size_t index = 0; index < 8; ++index) charges[index].cells[2] = "100,00";
    EXPECT_EQ(detail::repeatingColumns(columns, charges, ","), (std::vector<std::size_t>{2}));
    // One match fewer is eight of ten, and the column counts as money of its own again.
    charges[7].cells[2] = "2,50";
    EXPECT_THAT(detail::repeatingColumns(columns, charges, ","), ::testing::IsEmpty());
    // Without an amount column there is nothing for the debit and credit to repeat.
    EXPECT_THAT(detail::repeatingColumns(detail::Columns{.debit = {2}, .credit = {3}}, repeats, ","),
                ::testing::IsEmpty());
}

// An amount beside its conversion into the account's currency was added up: on the row in another
// currency when nine rows in ten agree, and on every row when fewer agree.
TEST(StatementParserRowsTest, CountsAFigureAndItsConversionOnceInTheAccountsCurrency) {
    const auto rowsOf = [](const std::vector<Cells>& cells) {
        std::vector<TableRow> rows;
        for (const Cells& each : cells) rows.push_back(TableRow{.cells = each});
        return rows;
    };
    // Takes columns whose conversions have already been filled in, as rowAmount sees one row at a
    // time and cannot find them itself.
    const auto amounts = [](const detail::Columns& columns, const std::vector<TableRow>& rows) {
        const LayoutMapping mapping{.numberStyle = NumberStyle::comma};
        std::vector<std::optional<Decimal>> sums;
        for (const TableRow& row : rows)
            sums.push_back(detail::rowAmount(row.cells, columns, mapping, std::nullopt).amount);
        return sums;
    };
    const auto decimals = [](std::initializer_list<const char*> texts) {
        std::vector<std::optional<Decimal>> values;
        for (const char* text : texts) values.emplace_back(dec(text));
        return values;
    };

    // amount, currency, amount in EUR: three of four rows agree.
    detail::Columns columns{.amount = {0, 2}};
    // Three of four rows are equal, too few for the nine-in-ten rule of repeatingColumns. Added
    // up, the dollar row would come to -192.10 and each euro row to twice its figure.
    const auto inEuros = rowsOf({{"-12,50", "EUR", "-12,50"},
                                 {"-100,00", "USD", "-92,10"},
                                 {"1500,00", "EUR", "1500,00"},
                                 {"-2,80", "EUR", "-2,80"}});
    columns.conversions = detail::conversionColumns(columns, inEuros, ",");
    // The currency in column 1 follows column 0 and names the currency of that figure, so column 2
    // is the one in the account's currency.
    EXPECT_EQ(columns.conversions,
              (std::vector<detail::Conversion>{{.earlier = 0, .later = 2, .account = 2}}));
    EXPECT_EQ(amounts(columns, inEuros), decimals({"-12.50", "-92.10", "1500.00", "-2.80"}));

    // Half the rows in other currencies, a rate between, the converted figure unsigned.
    detail::Columns card{.amount = {0, 3}};
    // The converted figures carry no sign, so they take it from the earlier amount: -20,00 beside
    // 23,40 gives -23.40. The rate in column 2 is no amount column and adds nothing.
    const auto halfForeign = rowsOf({{"-12,50", "EUR", "1,0000", "12,50"},
                                     {"-100,00", "USD", "0,9210", "92,10"},
                                     {"-20,00", "GBP", "1,1700", "23,40"},
                                     {"-2,80", "EUR", "1,0000", "2,80"}});
    card.conversions = detail::conversionColumns(card, halfForeign, ",");
    EXPECT_EQ(amounts(card, halfForeign), decimals({"-12.50", "-92.10", "-23.40", "-2.80"}));

    // A debit column that repeats the figure in the transaction's own currency adds nothing.
    detail::Columns withDebit{.amount = {0, 2}, .debit = {3}, .repeating = {3}};
    withDebit.conversions = columns.conversions;
    // The debit of 100,00 matches the dollar figure, not the -92,10 that is kept. Compared with
    // the kept figure alone it would pass for other money and give -192.10.
    EXPECT_EQ(detail::rowAmount(Cells{"-100,00", "USD", "-92,10", "100,00"},
                                withDebit,
                                LayoutMapping{.numberStyle = NumberStyle::comma},
                                std::nullopt)
                  .amount,
              dec("-92.10"));

    // The currency column after the later figure names its currency: the earlier is the account's.
    detail::Columns bookedFirst{.amount = {0, 1}};
    const auto originalLast = rowsOf({{"-92,10", "-100,00", "USD"}, {"-4,50", "-4,50", "EUR"}});
    bookedFirst.conversions = detail::conversionColumns(bookedFirst, originalLast, ",");
    EXPECT_EQ(amounts(bookedFirst, originalLast), decimals({"-92.10", "-4.50"}));

    // Money of its own beside the amount, in one currency or without a currency column, still adds.
    detail::Columns charges{.amount = {0, 1}};
    // Every row names the same currency, so a differing second figure cannot be a conversion. The
    // one row with equal sizes does not change that.
    const auto withCharges = rowsOf({{"-100,00", "2,50", "EUR"},
                                     {"-100,00", "100,00", "EUR"},
                                     {"-50,00", "2,50", "EUR"},
                                     {"-80,00", "2,50", "EUR"}});
    EXPECT_THAT(detail::conversionColumns(charges, withCharges, ","), ::testing::IsEmpty());
    const auto withoutCodes = rowsOf({{"-100,00", "-2,50"}, {"-3,00", "-3,00"}, {"-80,00", "-2,50"}});
    EXPECT_THAT(detail::conversionColumns(charges, withoutCodes, ","), ::testing::IsEmpty());
    // The conversions of these columns were never filled in, so both cells are added in every row,
    // even the equal pair: -3.00 twice is -6.00.
    EXPECT_EQ(amounts(charges, withoutCodes), decimals({"-102.50", "-6.00", "-82.50"}));
}

TEST(StatementParserRowsTest, ReadsCommaDecimalsByTheLayout) {
    const detail::Columns columns{.amount = {0}, .balance = {1}};
    const LayoutMapping mapping{.roles = {ColumnRole::amount, ColumnRole::balance},
                                .numberStyle = NumberStyle::comma};
    // With the comma as decimal sign the stop only groups: "2.000,1" is 2000.1, and a single digit
    // after the comma is enough.
    const Cells cells{"-1.234,50", "2.000,1"};
    EXPECT_EQ(detail::rowAmount(cells, columns, mapping, std::nullopt).amount, dec("-1234.50"));
    EXPECT_EQ(detail::rowBalance(cells, columns.balance, ","), dec("2000.1"));
}

TEST(StatementParserRowsTest, TakesTheFirstReadableBalance) {
    const std::vector<std::size_t> balances{0, 1, 2};
    // The unreadable first column is passed over, the brackets make the second negative, and the
    // 7.00 behind it is not used.
    EXPECT_EQ(detail::rowBalance(Cells{"abc", "(5.00)", "7.00"}, balances, "."), dec("-5.00"));
    // No readable balance gives an empty result rather than zero, which would be a balance of its
    // own.
    EXPECT_EQ(detail::rowBalance(Cells{"", "abc"}, balances, "."), std::nullopt);
}

TEST(StatementParserRowsTest, FindsMarkerColumnsByNineInTen) {
    const auto column = [](std::vector<std::string> texts) {
        std::vector<TableRow> rows;
        // The texts come in by value, so moving them into the rows leaves the caller's list whole
        // for the next check.
        for (std::string& text : texts) rows.push_back(TableRow{.cells = {"1.00", std::move(text)}});
        return rows;
    };
    const std::vector<ColumnRole> roles{ColumnRole::amount, ColumnRole::ignore};
    // Nine marks and one other text are exactly 90 percent and pass; eight of nine below are about
    // 89 percent and fail. Case and stops do not matter, as "Cr." and "D.R." count too.
    const std::vector<std::string> nineOfTen{
        "CR", "DR", "Cr.", "db", "deb", "cre", "crd", "dbt", "D.R.", "x"};
    const std::vector<std::string> eightOfNine{"CR", "DR", "CR", "DR", "CR", "DR", "CR", "DR", "x"};
    EXPECT_TRUE(detail::isMarkerColumn(1, roles, column(nineOfTen)));
    EXPECT_FALSE(detail::isMarkerColumn(1, roles, column(eightOfNine)));
    EXPECT_FALSE(detail::isMarkerColumn(1, roles, column({"CR", "", "DR", ""})));  // 2 filled
    EXPECT_FALSE(detail::isMarkerColumn(0, roles, column(nineOfTen)));             // not ignored
    EXPECT_FALSE(detail::isMarkerColumn(2, roles, column(nineOfTen)));             // no role

    // Only the first 300 rows count.
    std::vector<std::string> late(300, "");
    // The 300 empty rows push the three marks to rows 301 to 303, just past the rows that are
    // looked at.
    late.insert(late.end(), {"CR", "DR", "CR"});
    EXPECT_FALSE(detail::isMarkerColumn(1, roles, column(late)));
    EXPECT_EQ(detail::markerColumns(roles, column(nineOfTen)), (std::vector<std::size_t>{1}));
}

// Account lines and fraction digits.

TEST(StatementParserRowsTest, ReadsAccountLabelLines) {
    // The number comes back without blanks and hyphens, with the letters of an IBAN kept and the
    // currency left off. It needs an account word, at least six digits and a line short enough to
    // be a label, so running text with a number in it is not taken for an account.
    const std::tuple<std::string_view, std::optional<std::string_view>> cases[] = {
        {"Konto 12-3456 EUR", "123456"},
        {"Account 12345", {}},  // five digits
        {"IBAN DE89 3704 0044 0532 0130 00", "89370400440532013000"},
        {"Customer 123456", {}},                                   // no account word
        {"Account one two three four five six seven 123456", {}},  // nine words
        {"Account", {}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(detail::accountLabel(text),
                  expected ? std::optional<std::string>(*expected) : std::nullopt);
    }
}

TEST(StatementParserRowsTest, PutsRightTheStopsAScanMisreadInADayAndMonth) {
    // An empty result means "keep the text as it is", both for dates that need no mending and for
    // texts that are not clearly a misread day and month. Dates with stops keep their closing
    // stop, while dates with a slash lose it.
    const std::tuple<std::string_view, std::optional<std::string>> cases[] = {
        {"04.12:", "04.12."},  // the closing stop read as a colon
        {"24:01.", "24.01."},  // the first
        {"3,02.", "3.02."},
        {"12.07..", "12.07."},  // a speck after the stop
        {"02/12.", "02/12"},
        {"02/12", {}},  // nothing to mend
        {"04.12.", {}},
        {"10:05", {}},  // a time of day: no stop says it is a date
        {"10:05:", {}},
        {"04.12.2024", {}},
        {"1.234,56", {}},
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(detail::mendedRecognisedDate(text), expected);
    }
}

TEST(StatementParserRowsTest, PutsRightTheStopsAScanMisreadInAFigure) {
    // The second field is the decimal separator, and the result uses it with the grouping marks
    // removed. In "1,591,35" the last comma stands before two digits and is the decimal sign, so
    // the first can only group. Where the cents are in doubt, as in "2.24435" or "12.345", nothing
    // is returned rather than a guessed amount.
    const std::tuple<std::string_view, std::string_view, std::optional<std::string>> cases[] = {
        {"1,591,35", ",", "1591,35"},  // a thousands stop read as a comma
        {"3:564,24", ",", "3564,24"},
        {"-367:84", ".", "-367.84"},    // the decimal stop read as a colon
        {"4,427.54.", ".", "4427.54"},  // a speck after the cents
        {"73,53.", ",", "73,53"},
        {"4.347 86", ",", "4347,86"},
        {"(1;250.00)", ".", "(1250.00)"},
        {"2.24435", ",", {}},   // a stop lost: which digits are cents is not known
        {"§.897,10", ",", {}},  // a digit read as a sign
        {"12.345", ".", {}},
        {"12 50 EUR", ",", {}},
    };
    for (const auto& [text, separator, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(detail::mendedRecognisedFigure(text, separator), expected);
    }
}

TEST(StatementParserRowsTest, CountsFractionDigits) {
    // No separator is passed, so a comma and a stop both count. Signs, brackets, stars and a
    // trailing CR are ignored, and a number without a fraction gives an empty result, not 0.
    const std::tuple<std::string_view, std::optional<std::int64_t>> cases[] = {
        {"12.5", 1},
        {"-12,50 CR", 2},
        {"(3.1)", 1},
        {"\u22127.25", 2},
        {"* 4.5 *", 1},
        {"1,234.56", {}},  // the comma groups: more digits follow
        {"1.234,5", {}},
        {"120", {}},
        {"", {}},
        {"12.50 1.5", 2},  // only the first piece counts
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(detail::fractionDigitCount(text), expected);
    }
}

/// The fraction-digit count as the regular expression "[.,](\d+)(?!\d)" defines it, for
/// comparison with the hand-written scan.
std::optional<std::int64_t> referenceFractionDigitCount(std::string_view text) {
    // Static, so the pattern is compiled once and not for each of the thousands of texts compared
    // below.
    static const platform::Regex fraction(R"([.,](\d+)(?!\d))");
    // Trimmed as decoded scalars because U+2212 takes three bytes in UTF-8. The plain blank is the
    // only space in the set, so tabs and no-break spaces stay.
    const std::u32string set = U" *+-\u2212()";
    const std::u32string scalars = platform::Unicode::decode(text);
    // A text made up of these characters alone, such as "*", finds nothing here and has to become
    // an empty string; calling substr with npos would throw.
    const std::size_t first = scalars.find_first_not_of(set);
    const std::string trimmed = first == std::u32string::npos
                                    ? std::string()
                                    : platform::Unicode::encode(std::u32string_view(scalars).substr(
                                          first, scalars.find_last_not_of(set) - first + 1));
    std::string_view piece;
    for (std::size_t start = 0; start < trimmed.size();) {
        // find gives npos when no blank follows, and the minimum turns that into the end of the
        // text.
        const std::size_t end = std::min(trimmed.find(' ', start), trimmed.size());
        if (end > start) {
            piece = std::string_view(trimmed).substr(start, end - start);
            break;
        }
        start = end + 1;
    }
    const auto match = fraction.firstMatch(piece);
    if (!match) return std::nullopt;
    const auto& whole = match->groups[0];
    // In "1,234.56" the first match is ",234" and the rest is ".56". Digits after the match show
    // that the separator only grouped, so there is no count.
    const std::u32string rest = platform::Unicode::decode(piece.substr(whole.location + whole.length));
    if (std::ranges::any_of(rest, platform::Unicode::isNumeric)) return std::nullopt;
    // The match includes the separator, hence the minus one: ".50" has length 3 and gives 2. The
    // length is in UTF-16 units, where a digit outside the basic plane takes two.
    return static_cast<std::int64_t>(whole.utf16Length) - 1;
}

TEST(StatementParserRowsTest, CountsFractionDigitsAsThePatternDoes) {
    // Other scripts' digits (Arabic-Indic, a mathematical digit outside the basic plane),
    // numbers that are no decimal digits (½, Ⅻ), spaces the trim keeps, and malformed bytes.
    const std::string_view tricky[] = {
        "12.\u0663\u0664",
        "1,\U0001D7CE\U0001D7CF",
        "12.5\u00BD",
        "12.5\u216B",
        "12.50\u00A01",
        "\u202F12.5",
        "12.5\xFF",
        "\xFF.5",
        ".5",
        "5.",
        "1.2.3",
        "1,2.3",
        "(((1.5",
        "1.5)))-",
        "-\u2212-1.5",
        "\t1.5",
        "1.5\t2",
        "a.1b",
        ".,1",
        "1..2",
        "\xE2\x88\x92 1.25",
        "\xE2\x88 1.25",
        "1 . 5",
        "",
        "*",
    };
    for (const std::string_view text : tricky) {
        SCOPED_TRACE(text);
        EXPECT_EQ(detail::fractionDigitCount(text), referenceFractionDigitCount(text));
    }

    // Chosen so that random joins hit the edges of the scan: separators, trimmed signs, spaces
    // that are kept, digits of other scripts, a byte that is invalid in UTF-8 and a sequence cut
    // short.
    constexpr std::string_view pieces[] = {
        "0",      "1",          "7",      "12",       ".",      ",",  " ", "*",      "+",      "-",
        "(",      ")",          "\u2212", "\u00A0",   "\u202F", "\t", "a", "\u00E9", "\u0663", "\u00BD",
        "\u216B", "\U0001D7CE", "\xFF",   "\xE2\x82", "CR",     "DR", "/", ":",
    };
    // The fixed seed gives the same texts on every run with one standard library. Another library
    // may build different ones, as the standard does not fix how a distribution uses the engine's
    // numbers.
    std::mt19937 random(20261214);
    // Both bounds are inclusive, so the upper one is the last index and not the size.
    std::uniform_int_distribution<std::size_t> piece(0, std::size(pieces) - 1);
    std::uniform_int_distribution<std::size_t> length(0, 10);
    for (int round = 0; round < 3000; ++round) {
        std::string text;
        // The length is drawn once, before the loop, and a new piece in every pass. A length of 0
        // leaves the text empty, which is a case of its own.
        for (std::size_t count = length(random); count > 0; --count) text += pieces[piece(random)];
        SCOPED_TRACE(text);
        // Stops at the first difference, with the text in the trace, instead of reporting up to
        // 3000 failures with one cause.
        ASSERT_EQ(detail::fractionDigitCount(text), referenceFractionDigitCount(text));
    }
}
}  // namespace
}  // namespace mirovan
