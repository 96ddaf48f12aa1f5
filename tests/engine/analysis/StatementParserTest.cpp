/*
 * Builds small statement tables in memory, runs StatementParser over them and compares the
 * transactions, the statement info and the issues that come back. A test first fills a
 * StatementSheet with columns, rows, loose lines and mapping settings, and only then calls
 * parse(), so a setting must be in place before that call. Row numbers in the expectations count
 * from zero in the order the rows were added, with headings and skipped lines counted too. Many
 * tests compare the complete issue list, so an extra or reordered issue fails them as surely as a
 * missing one. One test hands its transactions on to Reconciler, and the last one calls
 * StatementParser::strayRowIssues directly instead of parsing.
 */
#include "engine/analysis/StatementParser.h"

#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "engine/analysis/Reconciler.h"
#include "tests/engine/analysis/StatementSheet.h"
#include "tests/support/Decimals.h"
#include "tests/support/RecordPrinters.h"

namespace mirovan {
namespace {
using platform::Decimal;
using Rows = std::vector<std::int64_t>;

// Takes 64-bit parts because the fields are filled with designated initialisers, where a narrowing
// conversion from a variable would not compile. Nothing is checked here, so a test must pass a
// real day.
LocalDate day(std::int64_t year, std::int64_t month, std::int64_t dayOfMonth) {
    return LocalDate{.year = year, .month = month, .day = dayOfMonth};
}

// Only this helper sets a row, since the warnings built with it point at one line of the table.
// The row is the index of the offending line itself, which may be lower than that of an issue
// listed before it.
Issue warning(IssueKind kind, std::string message, std::int64_t row) {
    return Issue{
        .kind = kind, .severity = IssueSeverity::warning, .message = std::move(message), .rowIndex = row};
}

// Leaves rowIndex at its default: the notes built with it speak of the statement as a whole, such
// as a count of lines, not of one row.
Issue info(IssueKind kind, std::string message) {
    return Issue{.kind = kind, .severity = IssueSeverity::info, .message = std::move(message)};
}

// Used for setup errors, which concern the table or its columns, so no row is named here either.
// The texts are compared word for word, and rewording a message in the parser means changing it
// here too.
Issue error(IssueKind kind, std::string message) {
    return Issue{.kind = kind, .severity = IssueSeverity::error, .message = std::move(message)};
}

// Keeps the order of the result, so comparing the returned list checks the order and the number of
// transactions along with their texts.
std::vector<std::string> descriptions(const StatementParser::Result& result) {
    std::vector<std::string> texts;
    for (const Transaction& transaction : result.transactions) texts.push_back(transaction.description);
    return texts;
}

// Returns signed amounts, so one comparison covers both the figure and whether the money came in
// or went out.
std::vector<Decimal> amounts(const StatementParser::Result& result) {
    std::vector<Decimal> values;
    for (const Transaction& transaction : result.transactions) values.push_back(transaction.amount);
    return values;
}

// The id of a transaction must equal its position in the result. Lines that were left out must
// therefore leave no gaps: with 18 transactions kept out of 21 lines the ids still run from 0 to
// 17. An empty result passes, so callers check the size as well.
void expectNumberedInOrder(const StatementParser::Result& result) {
    for (std::size_t index = 0; index < result.transactions.size(); ++index) {
        EXPECT_EQ(result.transactions[index].id, static_cast<std::int64_t>(index));
    }
}

// GoogleTest makes a new fixture object for each test, so the clock is set up before the test body
// runs and released after it. Without a fixed clock, the tests whose rows print no year would
// change their results as the real date moves on.
class StatementParserTest : public ::testing::Test {
    ClockIn2024 m_clock;
};

// Setup.

TEST_F(StatementParserTest, ReportsAMissingTable) {
    const std::vector<Issue> noTable{
        error(IssueKind::noTableFound,
              "No table of transactions was found in this file. If it is a scan, try a "
              "sharper copy; otherwise tell us which layout it uses.")};
    // A sheet with columns but no rows counts as having no table, though it holds a loose line of
    // text.
    StatementSheet noRows = plainSheet();
    noRows.other("Opening balance 10.00");
    const auto withoutRows = noRows.parse();
    EXPECT_TRUE(withoutRows.transactions.empty());
    EXPECT_EQ(withoutRows.issues, noTable);
    EXPECT_EQ(withoutRows.info.openingBalance, dec("10.00"));  // the metadata is still read

    // The reverse case: there is a good row but no columns to read it by. It gives the same single
    // error as a sheet without rows.
    StatementSheet noColumns = plainSheet();
    noColumns.row({"13/01/2024", "Coffee", "-4.50", ""});
    noColumns.columns.clear();
    EXPECT_EQ(noColumns.parse().issues, noTable);
}

TEST_F(StatementParserTest, ReportsMissingDateAndMoneyColumns) {
    // Neither a date nor a value date column is set here. Either one would do, as the next test
    // shows for the value date alone.
    StatementSheet noDate = sheet({{"Text", ColumnRole::description}, {"Amount", ColumnRole::amount}});
    noDate.row({"Coffee", "-4.50"});
    EXPECT_EQ(noDate.parse().issues,
              std::vector<Issue>{error(IssueKind::missingColumnRole,
                                       "No date column is set. Choose which column holds the dates.")});

    // A balance column does not count as a money column: the parser asks for an amount column or a
    // debit and credit pair, and takes no amount from the balances. The missing role is the only
    // issue, with nothing reported for the row itself.
    StatementSheet noMoney = sheet({{"Date", ColumnRole::date}, {"Balance", ColumnRole::balance}});
    noMoney.row({"13/01/2024", "10.00"});
    const auto result = noMoney.parse();
    EXPECT_EQ(
        result.issues,
        std::vector<Issue>{error(IssueKind::missingColumnRole,
                                 "No amount column is set. Choose which column holds the amounts, or the "
                                 "debit and credit columns.")});
    EXPECT_TRUE(result.transactions.empty());
}

TEST_F(StatementParserTest, ReadsDatesFromValueDateColumnsWhenThereIsNoDateColumn) {
    // With no date column the value date serves as the transaction date, and valueDate stays empty
    // so that the same day is not given twice. The debit and credit columns print no signs: 4.50
    // under debit becomes -4.50, and 100.00 under credit stays positive.
    StatementSheet valueDateOnly = sheet({{"Value date", ColumnRole::valueDate},
                                          {"Text", ColumnRole::description},
                                          {"Out", ColumnRole::debit},
                                          {"In", ColumnRole::credit}});
    valueDateOnly.row({"13/01/2024", "Coffee", "4.50", ""}).row({"14/01/2024", "Salary", "", "100.00"});
    const auto result = valueDateOnly.parse();
    ASSERT_EQ(result.transactions.size(), 2U);
    EXPECT_EQ(result.transactions[0].date, day(2024, 1, 13));
    EXPECT_EQ(result.transactions[0].valueDate, std::nullopt);
    EXPECT_EQ(amounts(result), (std::vector<Decimal>{dec("-4.50"), dec("100.00")}));

    // With both columns set each keeps its own role. 31 February is no real day, so the second row
    // loses its value date but stays a transaction, because its main date can be read.
    StatementSheet both = sheet({{"Date", ColumnRole::date},
                                 {"Value", ColumnRole::valueDate},
                                 {"Text", ColumnRole::description},
                                 {"Amount", ColumnRole::amount}});
    both.row({"13/01/2024", "15/01/2024", "Coffee", "-4.50"})
        .row({"14/01/2024", "31/02/2024", "Tea", "-2.00"});
    const auto withValueDates = both.parse();
    ASSERT_EQ(withValueDates.transactions.size(), 2U);
    EXPECT_EQ(withValueDates.transactions[0].valueDate, day(2024, 1, 15));
    EXPECT_EQ(withValueDates.transactions[1].valueDate, std::nullopt);
}

TEST_F(StatementParserTest, WarnsWhenEveryDateFitsBothOrders) {
    // In the first three cases no part is above 12, so 03/04 and 05/06 fit both orders; the
    // warning then names the reading that the mapping chose. A year-first mapping has no such
    // reading to name and expects no warning. In the last case 25 can only be a day, and that one
    // date settles the order for the whole statement.
    const std::tuple<DateOrder, std::vector<std::string>, std::optional<std::string_view>> cases[] = {
        {DateOrder::dmy, {"03/04/2024", "05/06/2024"}, "day first (03/04 is 3 April)"},
        {DateOrder::mdy, {"03/04/2024", "05/06/2024"}, "month first (03/04 is March 4)"},
        {DateOrder::ymd, {"03/04/2024", "05/06/2024"}, {}},
        {DateOrder::dmy, {"03/04/2024", "25/06/2024"}, {}},
    };
    for (const auto& [order, dates, reading] : cases) {
        SCOPED_TRACE(dates.back());
        StatementSheet statement = plainSheet();
        statement.mapping.dateOrder = order;
        for (const std::string& date : dates) statement.row({date, "Coffee", "-4.50", ""});
        std::vector<Issue> expected;
        if (reading) {
            expected.push_back(
                Issue{.kind = IssueKind::ambiguousDateOrder,
                      .severity = IssueSeverity::warning,
                      .message = "Every date on this statement fits both day-month and month-day, "
                                 "so we read them as " +
                                 std::string(*reading) + ". If that's wrong, change the date format."});
        }
        // Only the warnings about the date order matter here, so other issues the rows may raise,
        // for example under the year-first mapping, are removed before the comparison.
        std::vector<Issue> warnings = statement.parse().issues;
        std::erase_if(warnings,
                      [](const Issue& issue) { return issue.kind != IssueKind::ambiguousDateOrder; });
        EXPECT_EQ(warnings, expected);
    }
}

TEST_F(StatementParserTest, ReadsYearlessDatesInTheStatementPeriod) {
    StatementSheet statement = plainSheet();
    // The period gives the year for each row: 28/12 can only fall in it as 28 December 2023, and
    // 03/01 only as 3 January 2024. One year for the whole statement would put one of the two rows
    // outside the period. The period is printed with dots and the rows with slashes, so the two
    // need not share a format.
    statement.other("Statement period 15.12.2023 - 14.01.2024");
    statement.row({"28/12", "Coffee", "-4.50", ""}).row({"03/01", "Tea", "-2.00", ""});
    const auto result = statement.parse();
    ASSERT_EQ(result.transactions.size(), 2U);
    EXPECT_EQ(result.transactions[0].date, day(2023, 12, 28));
    EXPECT_EQ(result.transactions[1].date, day(2024, 1, 3));
}

TEST_F(StatementParserTest, SaysWhenOnlyTheCurrentYearDatesRowsPrintedWithoutOne) {
    // A statement that prints no year anywhere had its rows dated in the current year unseen;
    // issue 96: rows across New Year were dated after today (the clock is at June 2024).
    const auto guessed = [](std::string_view years) {
        return Issue{.kind = IssueKind::ambiguousDateOrder,
                     .severity = IssueSeverity::warning,
                     .message = "No year is printed on this statement, so Mirovan read its dates in " +
                                std::string(years) +
                                ". If that's wrong, change the dates before you export."};
    };
    // With the clock at June 2024, 28/12 in the current year would lie in the future, so it goes
    // to 2023, while 03/01 stays in 2024. The day 28 also rules out a month-first reading, which
    // keeps a second warning about the date order out of the list.
    StatementSheet yearless = plainSheet();
    yearless.row({"28/12", "Coffee", "-4.50", ""}).row({"03/01", "Tea", "-2.00", ""});
    const auto result = yearless.parse();
    EXPECT_EQ(result.transactions.at(0).date, day(2023, 12, 28));
    EXPECT_EQ(result.transactions.at(1).date, day(2024, 1, 3));
    EXPECT_EQ(result.issues, std::vector<Issue>{guessed("2023 and 2024")});
    // Both days, 2 March and 15 May, lie before the clock's date, so both stay in 2024 and the
    // message speaks of the current year only. The 15 settles the day-first order.
    StatementSheet spring = plainSheet();
    spring.row({"02/03", "Coffee", "-4.50", ""}).row({"15/05", "Tea", "-2.00", ""});
    EXPECT_EQ(spring.parse().issues, std::vector<Issue>{guessed("the current year, 2024")});

    // A year printed on the statement, or with every date, leaves nothing to say.
    StatementSheet withYear = yearless;
    withYear.mapping.defaultYear = 2023;
    EXPECT_EQ(withYear.parse().issues, std::vector<Issue>{});
    StatementSheet inPeriod = yearless;
    inPeriod.other("Statement period 15.12.2023 - 14.01.2024");
    EXPECT_EQ(inPeriod.parse().issues, std::vector<Issue>{});
    StatementSheet dated = plainSheet();
    dated.row({"28/12/2023", "Coffee", "-4.50", ""});
    EXPECT_EQ(dated.parse().issues, std::vector<Issue>{});
}

TEST_F(StatementParserTest, ReadsTheDatesAndFiguresOfAScanWhoseStopsASpeckMisread) {
    // A dusty scan read a stop beside a speck as a colon or a comma, or the speck as a stop: the
    // row was left out as undated, its balance missed and the statement did not add up.
    const auto scanned = [](double confidence) {
        StatementSheet statement = plainSheet();
        statement.mapping.numberStyle = NumberStyle::comma;
        statement.mapping.defaultYear = 2023;
        // The first row is printed cleanly; the others each carry a misread mark. In "1,387,68"
        // the first comma stands for the thousands stop, in "-4:50" the colon stands for the
        // decimal comma, and the stop at the end of "2.597,68." is to be dropped. The dates have a
        // colon or a slash where a stop belongs, or one mark too many.
        statement.row({"03.12.", "Water board", "-76,23", "1.591,35"}, confidence)
            .row({"04.12:", "Bookshop", "-203,67", "1,387,68"}, confidence)
            .row({"24:12.", "Salary", "1.210,00", "2.597,68."}, confidence)
            .row({"27/12.", "Cafe", "-4:50", "2.593,18"}, confidence);
        return statement;
    };
    // At a confidence below 1.0 the cells count as scanned text, and the marks are repaired
    // without any issue being raised.
    const auto read = scanned(0.91).parse();
    ASSERT_EQ(read.transactions.size(), 4U);
    EXPECT_EQ(read.transactions[1].date, day(2023, 12, 4));
    EXPECT_EQ(read.transactions[2].date, day(2023, 12, 24));
    EXPECT_EQ(read.transactions[3].date, day(2023, 12, 27));
    EXPECT_EQ(amounts(read),
              (std::vector<Decimal>{dec("-76.23"), dec("-203.67"), dec("1210.00"), dec("-4.50")}));
    std::vector<std::optional<Decimal>> balances;
    for (const Transaction& transaction : read.transactions) balances.push_back(transaction.balance);
    EXPECT_EQ(balances,
              (std::vector<std::optional<Decimal>>{
                  dec("1591.35"), dec("1387.68"), dec("2597.68"), dec("2593.18")}));
    EXPECT_EQ(read.issues, std::vector<Issue>{});

    // Text a PDF or a file prints so is what it says: not read as a date or a figure.
    const auto printed = scanned(1.0).parse();
    EXPECT_EQ(amounts(printed), (std::vector<Decimal>{dec("-76.23")}));
    EXPECT_EQ(printed.transactions.at(0).balance, dec("1591.35"));
}

// Drafts and continuation lines.

TEST_F(StatementParserTest, JoinsTheLinesOfATransactionUntilItsAmount) {
    // Rows 1 to 3 form one transaction: the date opens it, and the amount on row 3 completes it.
    // Rows 5 and 6 come after the rent's amount and have none of their own, nor does an amount
    // line follow, so they extend the rent's description. The 22 January row comes first and stays
    // first, as the result follows the printed order and not the dates.
    StatementSheet statement = plainSheet();
    statement.row({"22/01/2024", "Salary", "100.00", "100.00"})
        .row({"13/01/2024", "Card payment", "", ""})
        .row({"", "Coffee shop", "", ""})
        .row({"", "Oslo", "-4.50", "95.50"})
        .row({"14/01/2024", "Rent", "-50.00", "45.50"})
        .row({"", "January", "", ""})
        .row({"", "flat 3", "", ""});
    const auto result = statement.parse();
    ASSERT_EQ(result.transactions.size(), 3U);
    expectNumberedInOrder(result);
    const Transaction& card = result.transactions[1];
    EXPECT_EQ(card.rowIndices, (Rows{1, 2, 3}));
    EXPECT_EQ(card.description, "Card payment Coffee shop Oslo");
    EXPECT_EQ(card.amount, dec("-4.50"));
    EXPECT_EQ(card.balance, dec("95.50"));
    EXPECT_EQ(result.transactions[2].rowIndices, (Rows{4, 5, 6}));
    EXPECT_EQ(result.transactions[2].description, "Rent January flat 3");
    EXPECT_TRUE(result.issues.empty());
}

TEST_F(StatementParserTest, GivesAmountLinesBelowADatedLineItsDate) {
    StatementSheet statement = plainSheet();
    // Only the first row prints a date; each amount line below becomes a transaction of its own on
    // that day. The third line has no text, yet its amount still makes a transaction, with an
    // empty description. The note counts the three lines that took the date, not all four.
    statement.row({"13/01/2024", "Coffee", "-4.50", ""})
        .row({"", "Tea", "-2.00", ""})
        .row({"", "", "-1.00", ""})
        .row({"", "Cake", "-3.00", ""});
    const auto result = statement.parse();
    ASSERT_EQ(result.transactions.size(), 4U);
    expectNumberedInOrder(result);
    for (const Transaction& transaction : result.transactions) EXPECT_EQ(transaction.date, day(2024, 1, 13));
    EXPECT_EQ(descriptions(result), (std::vector<std::string>{"Coffee", "Tea", "", "Cake"}));
    EXPECT_EQ(result.issues,
              std::vector<Issue>{info(IssueKind::inheritedDate,
                                      "3 lines have no date of their own, so Mirovan used the date "
                                      "of the line above (this statement prints the date once per "
                                      "day).")});
}

TEST_F(StatementParserTest, KeepsInheritedDatesOnlyWhenEnoughLinesHaveThem) {
    // (dated lines, undated amount lines, kept)
    const std::tuple<int, int, bool> cases[] = {{17, 3, true}, {8, 2, false}, {18, 3, false}};
    for (const auto& [datedCount, undatedCount, kept] : cases) {
        SCOPED_TRACE(std::to_string(datedCount) + " dated, " + std::to_string(undatedCount) + " undated");
        StatementSheet statement = plainSheet();
        std::vector<Issue> expected;
        for (int index = 0; index < datedCount; ++index) {
            statement.row({"13/01/2024", "Shop " + std::to_string(index), "-1.00", ""});
            // The undated lines are mixed in, one after each of the first dated lines, so each has
            // a dated line directly above it. Being left out is then a matter of how many there
            // are, not of a missing date to take.
            if (index < undatedCount) {
                // The expected row is taken from the sheet's size before the line is added, which
                // is the index the line is about to get. With three undated lines the warnings
                // point at rows 1, 3 and 5.
                if (!kept) {
                    expected.push_back(
                        warning(IssueKind::unreadableDate,
                                "This line has an amount but no date, so it was left out: \"Taxi " +
                                    std::to_string(index) + "\".",
                                static_cast<std::int64_t>(statement.rows.size())));
                }
                statement.row({"", "Taxi " + std::to_string(index), "-2.00", ""});
            }
        }
        // Keeping the dates gives one note for the whole statement, whereas leaving the lines out
        // gives a warning for each. The two never appear together.
        if (kept) {
            expected.push_back(
                info(IssueKind::inheritedDate,
                     std::to_string(undatedCount) +
                         " lines have no date of their own, so Mirovan used the date of the line "
                         "above (this statement prints the date once per day)."));
        }
        const auto result = statement.parse();
        EXPECT_EQ(result.issues, expected);
        // Every dated line stays in either case: 17 + 3 = 20 transactions when the dates are kept,
        // but 8 and 18 when the undated lines are left out.
        EXPECT_EQ(result.transactions.size(),
                  static_cast<std::size_t>(datedCount + (kept ? undatedCount : 0)));
        expectNumberedInOrder(result);
    }
}

TEST_F(StatementParserTest, GivesAWrappedFirstLineToTheAmountLineBelow) {
    // The taxi's description starts on the line under the coffee, which took it as its own.
    StatementSheet statement = plainSheet();
    statement.row({"13/01/2024", "Coffee", "-4.50", ""})
        .row({"", "Taxi ride", "", ""})
        .row({"", "to the airport", "-30.00", ""});
    const auto result = statement.parse();
    ASSERT_EQ(result.transactions.size(), 2U);
    EXPECT_EQ(result.transactions[0].rowIndices, (Rows{0}));
    EXPECT_EQ(result.transactions[0].description, "Coffee");
    // Row 1 has neither a date nor an amount and could belong to either neighbour; the amount on
    // row 2 decides it. The taxi then has a first line of its own, and its single borrowed date is
    // accepted without a note.
    EXPECT_EQ(result.transactions[1].rowIndices, (Rows{1, 2}));
    EXPECT_EQ(result.transactions[1].description, "Taxi ride to the airport");
    EXPECT_EQ(result.transactions[1].date, day(2024, 1, 13));
    EXPECT_TRUE(result.issues.empty());  // not an inherited date
}

TEST_F(StatementParserTest, CountsEveryLineThatTookTheDateAboveOnADayGroupedStatement) {
    // Issue 19: twelve days, each a dated two-line entry followed by one to three undated
    // entries. Most of those are two-line entries, whose first line the entry above took until
    // the amount line moved it down; only the two single-line ones under a one-line
    // description are plain inherited lines. All of them took the date above, so all stay.
    StatementSheet statement = plainSheet();
    std::vector<std::string> expectedDescriptions;
    std::vector<LocalDate> expectedDates;
    long balance = 100000;
    // Captures the sheet and the balance by reference and lowers the balance before printing it,
    // so calls must follow the order of the lines. The printed figures drop the cents and add
    // ".00", which is right only while each amount is a multiple of 100 cents, as the three used
    // here are.
    const auto amountLine = [&](std::string description, long cents) {
        balance -= cents;
        statement.row({"",
                       std::move(description),
                       "-" + std::to_string(cents / 100) + ".00",
                       std::to_string(balance / 100) + ".00"});
    };
    std::size_t undated = 0;
    for (int dayOfMonth = 13; dayOfMonth <= 24; ++dayOfMonth) {  // day first beyond doubt
        const std::string number = std::to_string(dayOfMonth);
        // On these two days the amount line of the dated entry has no text and the first follower
        // is a single line. That follower comes right after a one-line description, so it has no
        // wrapped first line to take back.
        const bool singleLineFollower = dayOfMonth == 16 || dayOfMonth == 21;
        statement.row({number + "/03/2024", "Payment " + number, "", ""});
        amountLine(singleLineFollower ? "" : "Shop " + number, 1000);
        expectedDescriptions.push_back(singleLineFollower ? "Payment " + number
                                                          : "Payment " + number + " Shop " + number);
        // Gives 2, 3 and 1 followers in turn: day 13 has 1 + 13 % 3 = 2, day 14 has 3 and day 15
        // has 1. Over twelve days that makes 24 undated entries, of which 22 have two lines.
        const int followers = 1 + dayOfMonth % 3;
        for (int follower = 0; follower < followers; ++follower) {
            const std::string name = number + "." + std::to_string(follower);
            if (singleLineFollower && follower == 0) {
                amountLine("Taxi " + name, 200);
                expectedDescriptions.push_back("Taxi " + name);
            } else {
                statement.row({"", "Transfer " + name, "", ""});
                amountLine("Ref " + name, 300);
                expectedDescriptions.push_back("Transfer " + name + " Ref " + name);
            }
            ++undated;
        }
        // One date for the dated entry and one for each follower, which all share the day. The
        // full list has 12 + 24 = 36 dates.
        expectedDates.insert(expectedDates.end(), 1 + followers, day(2024, 3, dayOfMonth));
    }
    const auto result = statement.parse();
    // The note must count all 24 entries. Counting only the two single-line ones would fall below
    // the limit for keeping inherited dates, and entries would be lost.
    EXPECT_EQ(result.issues,
              std::vector<Issue>{info(IssueKind::inheritedDate,
                                      std::to_string(undated) +
                                          " lines have no date of their own, so Mirovan used the date "
                                          "of the line above (this statement prints the date once per "
                                          "day).")});
    EXPECT_EQ(descriptions(result), expectedDescriptions);
    std::vector<LocalDate> dates;
    for (const Transaction& transaction : result.transactions) dates.push_back(transaction.date);
    EXPECT_EQ(dates, expectedDates);
    const auto outcome = Reconciler::reconcile(
        StatementInfo{.openingBalance = dec("1000.00"), .closingBalance = Decimal(balance / 100)},
        result.transactions,
        false);
    EXPECT_EQ(outcome.reconciliation.status, ReconciliationStatus::balanced());
    EXPECT_TRUE(outcome.reconciliation.runningBalanceMismatches.empty());
}

TEST_F(StatementParserTest, DropsTextLinesLeftOfTheDescriptionOnlyOnPositionedTables) {
    // Builds a new sheet on each call, so the delimited and the positioned run start from the same
    // rows and differ only in the positioned() step.
    const auto statement = [] {
        StatementSheet result = sheet({{"Date", ColumnRole::date},
                                       {"Code", ColumnRole::ignore},
                                       {"Description", ColumnRole::description},
                                       {"Amount", ColumnRole::amount}});
        result.row({"13/01/2024", "", "Coffee", "-4.50"}).row({"", "ZX-1", "", ""});
        return result;
    };
    // In a delimited table the text counts as a continuation of the coffee even though its column
    // has the ignore role, so both the description and the row list grow.
    const auto delimited = statement().parse();
    ASSERT_EQ(delimited.transactions.size(), 1U);
    EXPECT_EQ(delimited.transactions[0].description, "Coffee ZX-1");
    EXPECT_EQ(delimited.transactions[0].rowIndices, (Rows{0, 1}));

    // In a positioned table, text that stands left of the description column is not part of the
    // description. The line is dropped completely: its row index is missing too.
    const auto positioned = statement().positioned().parse();
    ASSERT_EQ(positioned.transactions.size(), 1U);
    EXPECT_EQ(positioned.transactions[0].description, "Coffee");
    EXPECT_EQ(positioned.transactions[0].rowIndices, (Rows{0}));
}

// Unreadable dates.

TEST_F(StatementParserTest, LeavesOutAmountLinesWhoseDateCannotBeRead) {
    StatementSheet statement = plainSheet();
    // Row 0 has no dated line above it to take a date from. Row 2 has text in its date cell that
    // is no date, so it is left out and does not borrow the coffee's day. Row 3 has the same text
    // but no amount; it passes over the row that was left out and joins the coffee.
    statement.row({"", "Card fee", "-1.00", ""})
        .row({"13/01/2024", "Coffee", "-4.50", ""})
        .row({"n/a", "Tea", "-2.00", ""})
        .row({"n/a", "more words", "", ""});
    const auto result = statement.parse();
    // The quoted lines are the cells joined with single spaces, empty cells included. That is why
    // the first one starts with a space and both end with one: the balance cell is empty, and so
    // is the first line's date cell.
    EXPECT_EQ(result.issues,
              (std::vector<Issue>{
                  warning(IssueKind::unreadableDate,
                          "This line has an amount but no date, so it was left out: \" Card fee -1.00 \".",
                          0),
                  warning(IssueKind::unreadableDate,
                          "This line has an amount but its date couldn't be read: \"n/a Tea -2.00 \".",
                          2),
              }));
    ASSERT_EQ(result.transactions.size(), 1U);
    EXPECT_EQ(result.transactions[0].description, "Coffee more words");
}

TEST_F(StatementParserTest, LeavesOutAmountLinesWhoseDateShapedCellIsNoRealDay) {
    // Regression: a date-shaped cell that gives no date made its row undated without a word,
    // and the row's amount went to the rent above. Issue 78: a line that prints a date never
    // takes the date or the amount of the line above; it is left out with its own warning.
    const std::tuple<std::string_view, std::string> cases[] = {
        {"29/02", "29/02 Refund 20.00 "},            // 2023 has no 29 February
        {"12/31/2024", "12/31/2024 Refund 20.00 "},  // month first in a day-first statement
    };
    for (const auto& [date, line] : cases) {
        SCOPED_TRACE(date);
        StatementSheet statement = plainSheet();
        statement.mapping.defaultYear = 2023;
        // The rent has a date but no amount, so it is still open when the refund line arrives. If
        // the refund's 20.00 were taken as its continuation, the rent would become a deposit of
        // 20.00.
        statement.row({"13/01/2023", "Rent", "", ""}).row({std::string(date), "Refund", "20.00", ""});
        auto result = statement.parse();
        // Month first among day-first dates also makes the order ambiguous; that warning is not this one.
        std::erase_if(result.issues,
                      [](const Issue& issue) { return issue.kind == IssueKind::ambiguousDateOrder; });
        EXPECT_TRUE(result.transactions.empty());
        // Two warnings result: one for the refund, whose date can't be read, and one for the rent,
        // which is left without an amount. The warning for row 1 comes first, so the list is not
        // sorted by row.
        EXPECT_EQ(result.issues,
                  (std::vector<Issue>{
                      warning(IssueKind::unreadableDate,
                              "This line has an amount but its date couldn't be read: \"" + line + "\".",
                              1),
                      warning(IssueKind::unreadableAmount,
                              "No amount was found for the line dated 2023-01-13: \"Rent\".",
                              0),
                  }));
    }
    // A date-shaped cell on a line of text only still says why the line went to the one above.
    StatementSheet text = plainSheet();
    text.mapping.defaultYear = 2023;
    text.row({"13/01/2023", "Rent", "-500.00", ""}).row({"29/02", "March", "", ""});
    const auto continued = text.parse();
    ASSERT_EQ(continued.transactions.size(), 1U);
    EXPECT_EQ(continued.transactions[0].description, "Rent March");
    // The line is used, so the wording differs from that for lines left out. Its two empty cells
    // at the end give the two spaces before the closing quote.
    EXPECT_EQ(continued.issues,
              (std::vector<Issue>{warning(IssueKind::unreadableDate,
                                          "The date on this line couldn't be read, so the line was read as "
                                          "one without a date: \"29/02 March  \".",
                                          1)}));
}

TEST_F(StatementParserTest, LeavesOutAmountLinesDatedOnADayTheMonthLacks) {
    // No month has a 31 February, so the cell does not even look like a date.
    StatementSheet statement = plainSheet();
    // The outcome must match that of a date-shaped cell on a line with an amount: the refund is
    // left out, and the rent does not get its 20.00.
    statement.row({"13/01/2024", "Rent", "", ""}).row({"31/02", "Refund", "20.00", ""});
    const auto result = statement.parse();
    EXPECT_TRUE(result.transactions.empty());
    EXPECT_EQ(result.issues,
              (std::vector<Issue>{
                  warning(IssueKind::unreadableDate,
                          "This line has an amount but its date couldn't be read: \"31/02 Refund 20.00 \".",
                          1),
                  warning(IssueKind::unreadableAmount,
                          "No amount was found for the line dated 2024-01-13: \"Rent\".",
                          0),
              }));
}

// Headings, sections and repeated headers.

TEST_F(StatementParserTest, SignsAmountsBySectionHeadings) {
    for (const bool invertSign : {false, true}) {
        SCOPED_TRACE(invertSign ? "card statement" : "bank statement");
        StatementSheet statement = plainSheet();
        statement.mapping.invertSign = invertSign;
        // The headings stand in the date column with nothing else on their lines. They give a
        // direction to the unsigned amounts below them: 12.00 stays positive under the credits and
        // becomes -12.00 under the purchases, whatever invertSign says.
        statement.row({"Payments and other credits", "", "", ""})
            .row({"13/01/2024", "Payment", "12.00", ""})
            .row({"Purchases", "", "", ""})
            .row({"14/01/2024", "Shop", "12.00", ""})
            .row({"15/01/2024", "Refund", "-3.00", ""});  // its own sign stands
        const auto result = statement.parse();
        // Only the amount with a printed sign follows invertSign: -3.00 becomes 3.00 when the flag
        // is set and stays as printed when it is not.
        const Decimal refund = invertSign ? dec("3.00") : dec("-3.00");
        EXPECT_EQ(amounts(result), (std::vector<Decimal>{dec("12.00"), dec("-12.00"), refund}));
        EXPECT_TRUE(result.issues.empty());
    }
}

TEST_F(StatementParserTest, SkipsPendingSectionsAndCountsTheirLines) {
    StatementSheet statement = plainSheet();
    // The section runs from its heading to "Posted transactions". It holds four lines, but
    // "airport" only continues the taxi, so three transactions are counted. The salary after the
    // second heading is read as usual, and the coffee before the section doesn't take the text
    // line.
    statement.row({"13/01/2024", "Coffee", "-4.50", ""})
        .row({"Pending transactions", "", "", ""})
        .row({"14/01/2024", "Hotel", "-80.00", ""})
        .row({"14/01/2024", "Taxi", "-12.00", ""})
        .row({"", "airport", "", ""})
        .row({"15/01/2024", "Cinema", "-9.00", ""})
        .row({"Posted transactions", "", "", ""})
        .row({"16/01/2024", "Salary", "100.00", ""});
    const auto result = statement.parse();
    EXPECT_EQ(descriptions(result), (std::vector<std::string>{"Coffee", "Salary"}));
    EXPECT_EQ(
        result.issues,
        std::vector<Issue>{info(IssueKind::pendingIgnored,
                                "3 pending transactions on this statement were left out because they are "
                                "not posted yet.")});
}

TEST_F(StatementParserTest, DropsRepeatedHeaderLines) {
    StatementSheet statement = plainSheet();
    // A line is dropped as a repeated header when nearly all of its words are header words, even
    // if they all stand in one cell. With half of them, as in the last row, it is ordinary text
    // and joins the coffee, which explains the jump from row 0 to row 3.
    statement.row({"13/01/2024", "Coffee", "-4.50", ""})
        .row({"Date", "Description", "Amount", "Balance"})
        .row({"", "Date description amount balance page", "", ""})  // 4 of 5 words
        .row({"", "Date amount on receipt", "", ""});               // 2 of 4: a description line
    const auto result = statement.parse();
    ASSERT_EQ(result.transactions.size(), 1U);
    EXPECT_EQ(result.transactions[0].rowIndices, (Rows{0, 3}));
    EXPECT_EQ(result.transactions[0].description, "Coffee Date amount on receipt");
}

// Balance lines and accounts.

TEST_F(StatementParserTest, TakesBalancesFromLabelLines) {
    StatementSheet statement = plainSheet();
    // The opening balance stands in the amount column and the closing one in the balance column,
    // and both are found. The figures agree with the two transactions: 1000.00 - 4.50 + 20.00 =
    // 1015.50, and the total line gives their sum, 15.50. The 7.00 on the dated label line must
    // neither become a transaction nor replace the opening balance.
    statement.row({"", "Opening balance", "1,000.00", ""})
        .row({"13/01/2024", "Coffee", "-4.50", "995.50"})
        .row(
            {"14/01/2024", "Balance brought forward", "7.00", ""})  // dated, but only a label: no transaction
        .row({"15/01/2024", "Balance brought forward from savings", "20.00", ""})  // a transaction
        .row({"", "Page 2 of 5", "", ""})  // not a description line of the transaction above
        .row({"", "Total", "15.50", ""})
        .row({"", "Closing balance", "", "1,015.50"});
    const auto result = statement.parse();
    EXPECT_EQ(descriptions(result),
              (std::vector<std::string>{"Coffee", "Balance brought forward from savings"}));
    EXPECT_EQ(result.info.openingBalance, dec("1000.00"));
    EXPECT_EQ(result.info.closingBalance, dec("1015.50"));
    // The brought-forward line is not a second opening balance, so it must not start another
    // account.
    EXPECT_EQ(result.info.accountCount, std::nullopt);
    EXPECT_TRUE(result.issues.empty());
}

TEST_F(StatementParserTest, TakesABareKontostandAboveTheFirstLineAsTheOpeningBalance) {
    // (label, before the first transaction, opening, closing)
    const std::tuple<std::string, bool, std::optional<std::string_view>, std::optional<std::string_view>>
        cases[] = {
            {"Kontostand", true, "100.00", {}},
            {"Kontostand", false, {}, "100.00"},
            {"Neuer Kontostand", true, {}, "100.00"},
        };
    // For the bare label the position decides: above the first transaction it is the opening
    // balance, below it the closing one. A label that says "Neuer" is the closing balance even
    // when it comes first. In each case the other balance must stay empty.
    for (const auto& [label, first, opening, closing] : cases) {
        SCOPED_TRACE(label + (first ? " first" : " last"));
        StatementSheet statement = plainSheet();
        if (first) statement.row({"", label, "", "100.00"});
        statement.row({"13/01/2024", "Coffee", "-4.50", ""});
        if (!first) statement.row({"", label, "", "100.00"});
        const auto result = statement.parse();
        EXPECT_EQ(result.info.openingBalance, opening ? std::optional<Decimal>(dec(*opening)) : std::nullopt);
        EXPECT_EQ(result.info.closingBalance, closing ? std::optional<Decimal>(dec(*closing)) : std::nullopt);
    }
}

TEST_F(StatementParserTest, SignsAmountsByAMarkerColumn) {
    // The marker column has no header and the ignore role, so its cells must be recognised by
    // their content. CR gives a positive amount and DR a negative one, and "Dr." shows that
    // neither the case nor a final stop matters.
    StatementSheet statement = sheet({{"Date", ColumnRole::date},
                                      {"Description", ColumnRole::description},
                                      {"Amount", ColumnRole::amount},
                                      {"", ColumnRole::ignore}});
    statement.mapping.invertSign = true;  // a marker settles the sign, so the flip leaves it
    statement.row({"13/01/2024", "Salary", "100.00", "CR"})
        .row({"14/01/2024", "Rent", "50.00", "DR"})
        .row({"15/01/2024", "Coffee", "4.50", "Dr."});
    EXPECT_EQ(amounts(statement.parse()), (std::vector<Decimal>{dec("100.00"), dec("-50.00"), dec("-4.50")}));
}

TEST_F(StatementParserTest, LeavesOutASecondAccountAfterASecondOpeningBalance) {
    StatementSheet statement = plainSheet();
    // The second opening balance marks the start of another account. From there on nothing is
    // taken over: its two transactions are only counted, and neither its 500.00 nor its closing
    // 550.00 reaches the statement info.
    statement.row({"", "Opening balance", "", "100.00"})
        .row({"13/01/2024", "Coffee", "-4.50", "95.50"})
        .row({"14/01/2024", "Tea", "-2.00", "93.50"})
        .row({"", "Opening balance", "", "500.00"})
        .row({"15/01/2024", "Rent", "-50.00", "450.00"})
        .row({"16/01/2024", "Salary", "100.00", "550.00"})
        .row({"", "Closing balance", "", "550.00"});
    const auto result = statement.parse();
    EXPECT_EQ(descriptions(result), (std::vector<std::string>{"Coffee", "Tea"}));
    EXPECT_EQ(result.info.openingBalance, dec("100.00"));
    EXPECT_EQ(result.info.closingBalance, std::nullopt);  // the closing line belonged to the other account
    EXPECT_EQ(result.info.accountCount, 2);
    EXPECT_EQ(
        result.issues,
        std::vector<Issue>{info(IssueKind::multipleAccounts,
                                "This statement has 2 accounts; Mirovan converted the first one, 2 "
                                "transactions. The 2 transactions of the other account were left out. "
                                "Convert the statement again with only the other account if you need it.")});
}

TEST_F(StatementParserTest, LeavesOutOtherAccountsNamedByAccountLines) {
    StatementSheet statement = plainSheet();
    statement.other("IBAN DE89 3704 0044 0532 0130 00");
    // The account line above the first transaction leaves no rows out, and neither does its
    // repetition. The long number matches the end of the number on the IBAN line, so it is no new
    // account. "Konto 99-8877" is the first number that fits neither, and the rows after it are
    // left out.
    statement
        .row({"Konto 12-3456", "", "", ""})  // before the first transaction: recorded
        .row({"13/01/2024", "Coffee", "-4.50", ""})
        .row({"Konto 12-3456", "", "", ""})         // the same account again
        .row({"Account 440532013000", "", "", ""})  // the end of the statement's own number
        .row({"14/01/2024", "Tea", "-2.00", ""})
        .row({"Konto 99-8877", "", "", ""})
        .row({"15/01/2024", "Rent", "-50.00", ""})
        .row({"Pending transactions", "", "", ""})
        .row({"16/01/2024", "Hotel", "-80.00", ""});
    const auto result = statement.parse();
    EXPECT_EQ(descriptions(result), (std::vector<std::string>{"Coffee", "Tea"}));
    // The three are the number on the IBAN line, 12-3456 and 99-8877; the repeated line and the
    // matching ending add none. The message names the account by the last four digits of the IBAN
    // line.
    EXPECT_EQ(result.info.accountCount, 3);
    // The hotel is pending but also belongs to the other account. It is counted there with the
    // rent, giving 2, and no separate note about pending lines appears.
    EXPECT_EQ(
        result.issues,
        std::vector<Issue>{info(IssueKind::multipleAccounts,
                                "This statement has 3 accounts; Mirovan converted the first one (ending "
                                "3000), 2 transactions. The 2 transactions of the other accounts were left "
                                "out. Convert the statement again with only the other account if you need "
                                "it.")});
}

// Issue 69: dated lines with money the table did not take are named one by one; what is no row
// of this table is not.
TEST_F(StatementParserTest, WarnsOfOtherLinesThatReadAsRowsOfTheTable) {
    StatementSheet table = plainSheet();
    table.row({"13/01/2024", "Coffee", "-4.50", "95.50"}).row({"14/01/2024", "Rent", "-50.00", "45.50"});
    // Puts the second row on page 1, so the table covers pages 0 and 1. That makes a line on page
    // 1 a possible row and one on page 2 not.
    table.rows[1].page = 1;
    const std::string warned = "The amount on this line couldn't be read: ";
    const struct {
        std::string text;
        std::int64_t page;
        bool warns;
    } cases[] = {
        {"15/01/2024 Grocer 12.30DR 33.20", 0, true},    // a row the table left out
        {"16/01/2024 Bakery 7.00 DR", 1, true},          // the marker apart from its amount
        {"17/01/2024 Cinema 9.00", 2, false},            // past the table's last page
        {"2024-01-18 Grocer 12.30", 0, false},           // dated unlike the rows
        {"31/01/2024 Closing balance 45.50", 0, false},  // a balance line
        {"19/01/2024 Statement issued", 0, false},       // no amount
        {"32/01/2024 Grocer 12.30", 0, false},           // no date
    };
    // Each line is tried alone on a fresh copy of the table, so a warning can only come from that
    // line. It is added to otherLines directly because a case also needs its page number.
    for (const auto& each : cases) {
        SCOPED_TRACE(each.text);
        StatementSheet sheet = table;
        sheet.otherLines.push_back(TableRow{.page = each.page, .text = each.text});
        const std::vector<Issue> issues =
            StatementParser::strayRowIssues(sheet.rows, sheet.otherLines, sheet.mapping, StatementInfo{});
        const std::vector<Issue> expected{Issue{.kind = IssueKind::unreadableAmount,
                                                .severity = IssueSeverity::warning,
                                                .message = warned + "\"" + each.text + "\"."}};
        EXPECT_EQ(issues, each.warns ? expected : std::vector<Issue>{});
    }

    // A date printed in words takes as many pieces of the line as the rows' dates take.
    StatementSheet inWords = plainSheet();
    // The rows' dates take two pieces, "13 Jan", so the first two pieces of a loose line are tried
    // as its date. That leaves an amount in "15 Jan Grocer 12.30 DR", but in "16 Jan 2024" only
    // the year is left, which must not pass for an amount.
    inWords.row({"13 Jan", "Coffee", "-4.50", "95.50"}).other("15 Jan Grocer 12.30 DR").other("16 Jan 2024");
    EXPECT_EQ(
        StatementParser::strayRowIssues(inWords.rows, inWords.otherLines, inWords.mapping, StatementInfo{}),
        (std::vector<Issue>{Issue{.kind = IssueKind::unreadableAmount,
                                  .severity = IssueSeverity::warning,
                                  .message = warned + "\"15 Jan Grocer 12.30 DR\"."}}));

    // Lines of a daily-balance summary, and a table without an amount column, warn of nothing.
    StatementSheet daily = table;
    daily.other("Daily balances").other("15/01/2024 Balance 33.20");
    EXPECT_EQ(StatementParser::strayRowIssues(daily.rows, daily.otherLines, daily.mapping, StatementInfo{}),
              std::vector<Issue>{});
    StatementSheet noAmounts = table;
    // The same text gives a warning in the first case above, so the silence here comes from the
    // roles alone. Amount and balance are both set to ignore, which leaves the table no column
    // with money that a line could be missing from.
    noAmounts.other("15/01/2024 Grocer 12.30DR 33.20");
    noAmounts.mapping.roles[2] = ColumnRole::ignore;
    noAmounts.mapping.roles[3] = ColumnRole::ignore;
    EXPECT_EQ(StatementParser::strayRowIssues(
                  noAmounts.rows, noAmounts.otherLines, noAmounts.mapping, StatementInfo{}),
              std::vector<Issue>{});
}
}  // namespace
}  // namespace mirovan
