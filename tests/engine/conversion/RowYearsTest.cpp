/*
 * Runs tables of small statements, as CSV text or generated PDFs, through the converter and
 * compares the dates it gives to rows printed without a year. Every case also states which years a
 * warning should name, so a right date with a missing or needless warning still fails. The fixture
 * fixes the clock before each test, which makes the guessed years the same on any day. Most tables
 * set cases that must ignore a number beside close neighbours that must use one.
 */
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/conversion/Converter.h"
#include "platform/Clock.h"
#include "tests/fixtures/StatementPDF.h"
#include "tests/support/RecordPrinters.h"

// Rows printed without a year take it from the statement's date, its period or a year it prints
// in a date or a statement number; never from a time of day, a postcode, a bank code or a date a
// description quotes. With none of those they take the clock's, say so, and none lies after today.
namespace mirovan {
namespace {
// 1 June 2026: a year no statement here prints.
constexpr double june2026InSeconds = 802'008'000.0;

// A case fills either csv or title and rows. The cases name their fields, and C++ requires those
// names in the order declared here, so moving a member breaks the tables below.
struct YearCase {
    const char* name = "";
    std::string csv{};                             // the statement as a delimited file, or
    std::vector<std::string> title{};              // the lines above a text PDF's table
    std::vector<std::vector<std::string>> rows{};  // the PDF's rows: date, description, amount
    std::vector<std::string> dates{};
    std::vector<std::string> guessed{};  // the years a warning names; none when the year is printed
};

ConversionResult readYearCase(const YearCase& each) {
    // A non-empty csv wins and the title and rows are then ignored. Each call uses a new converter
    // without a layout memory, so no case influences the next.
    if (!each.csv.empty()) {
        const fixtures::Bytes bytes(each.csv.begin(), each.csv.end());
        return Converter().convert(bytes, "statement.csv");
    }
    fixtures::StatementLayout layout{
        .title = each.title,
        .columns = {{.header = "Date", .x = 40},
                    {.header = "Description", .x = 120},
                    {.header = "Amount", .x = 420, .rightAligned = true}},
    };
    // The cells must follow the order of the three columns above: date, description, amount.
    for (const std::vector<std::string>& row : each.rows) layout.rows.push_back({.cells = row});
    return Converter().convert(fixtures::statementPDF(layout), "statement.pdf");
}

// Must match the converter's message word for word. One year gives "the current year, 2026" and
// two give "2025 and 2026". The list must not be empty, and of three or more only the first and
// last would be named.
std::string guessedYearText(const std::vector<std::string>& years) {
    const std::string named =
        years.size() == 1 ? "the current year, " + years.front() : years.front() + " and " + years.back();
    return "No year is printed on this statement, so Mirovan read its dates in " + named +
           ". If that's wrong, change the dates before you export.";
}

void expectYears(const YearCase& each) {
    // Adds the case's name to any failure, since all cases in a table report from the same lines.
    SCOPED_TRACE(each.name);
    const ConversionResult result = readYearCase(each);
    std::vector<std::string> dates;
    // Collected in the order of the result, so the comparison covers the order of the rows as well
    // as their years.
    for (const Transaction& transaction : result.transactions) dates.push_back(transaction.date.isoText());
    EXPECT_EQ(dates, each.dates) << ::testing::PrintToString(result.issues);
    std::vector<std::string> warnings;
    for (const Issue& issue : result.issues) {
        // Other issues are left alone. Matching only the opening words means a change in the rest
        // of the message still shows up as a difference below.
        if (issue.message.starts_with("No year is printed")) warnings.push_back(issue.message);
    }
    // Without guessed years the expected list is empty, so any such warning fails the case; with
    // them, exactly one is required. Checking for empty here also protects guessedYearText, which
    // reads the first element.
    const std::vector<std::string> expected = each.guessed.empty()
                                                  ? std::vector<std::string>{}
                                                  : std::vector<std::string>{guessedYearText(each.guessed)};
    EXPECT_EQ(warnings, expected);
}

class RowYearsTest : public ::testing::Test {
private:
    // The value is 9282.5 days of 86,400 seconds, which gives noon on 1 June 2026 when counted
    // from the start of 2001.
    platform::FixedClock m_clock{june2026InSeconds};
    // Declared after the clock it is given, so it is built second and destroyed first, and the
    // clock outlives it.
    platform::ScopedClock m_scope{m_clock};
};

// In the first case the statement is dated 04.01.2025. Giving every row that year would put 23.12.
// almost a year after the statement, so the December rows belong to 2024 and 03.01. stays in 2025.
// The newest-first case shows that this does not depend on row order. In the last one, a period
// from November 2024 to February 2025 gives each row the year in which its month falls.
TEST_F(RowYearsTest, DatesTheDecemberRowsOfAJanuaryStatementInTheYearBefore) {
    // The rows counted on from the statement's year into the next: after the statement's own date.
    const YearCase cases[] = {
        {.name = "a German export dated in January",
         .csv = "Kontoauszug vom;04.01.2025\n\nBuchungstag;Verwendungszweck;Betrag\n23.12.;Miete;-500,00\n"
                "30.12.;Apotheke;-12,40\n03.01.;Gehalt;1.800,00\n",
         .dates = {"2024-12-23", "2024-12-30", "2025-01-03"}},
        {.name = "a card statement dated in January",
         .csv = "Statement date,03 JAN 2025\n\nDate,Description,Amount\n27 DEC,GROCER,-41.20\n"
                "30 DEC,FUEL,-60.00\n02 JAN,PAYMENT RECEIVED,300.00\n",
         .dates = {"2024-12-27", "2024-12-30", "2025-01-02"}},
        {.name = "newest first",
         .csv = "Statement date,03 JAN 2025\n\nDate,Description,Amount\n02 JAN,PAYMENT RECEIVED,300.00\n"
                "30 DEC,FUEL,-60.00\n27 DEC,GROCER,-41.20\n",
         .dates = {"2025-01-02", "2024-12-30", "2024-12-27"}},
        {.name = "a text PDF dated in January",
         .title = {"Kestrel Bank", "Statement date 05 JAN 2024"},
         .rows = {{"28 Dec", "GROCER", "-41.20"},
                  {"30 Dec", "FUEL", "-60.00"},
                  {"02 Jan", "RENT", "-700.00"},
                  {"04 Jan", "SALARY", "2,100.00"}},
         .dates = {"2023-12-28", "2023-12-30", "2024-01-02", "2024-01-04"}},
        // Neighbours that keep their year.
        {.name = "a December statement",
         .csv = "Statement date,31 DEC 2024\n\nDate,Description,Amount\n02 DEC,GROCER,-41.20\n"
                "31 DEC,FUEL,-60.00\n",
         .dates = {"2024-12-02", "2024-12-31"}},
        {.name = "a period of November and December",
         .csv = "Statement period,15/11/2024 - 14/12/2024\n\nDate,Description,Amount\n16/11,GROCER,-41.20\n"
                "13/12,FUEL,-60.00\n",
         .dates = {"2024-11-16", "2024-12-13"}},
        {.name = "a period from November to February",
         .csv = "Statement period,01/11/2024 - 28/02/2025\n\nDate,Description,Amount\n20/11,GROCER,-41.20\n"
                "15/12,FUEL,-60.00\n10/01,RENT,-700.00\n05/02,SALARY,2100.00\n",
         .dates = {"2024-11-20", "2024-12-15", "2025-01-10", "2025-02-05"}},
    };
    // The checks inside are expectations, so a failing case does not keep the later ones from
    // running.
    for (const YearCase& each : cases) expectYears(each);
}

TEST_F(RowYearsTest, PutsNoRowAfterTodayWhenOnlyTheClockGivesTheYear) {
    // Today is 1 June 2026. In that year 22 and 30 December would still lie ahead, so they move
    // back to 2025 while 12 January stays, and the warning names both years. March and May have
    // already passed, so the second case needs only 2026.
    const YearCase cases[] = {
        {.name = "December and January",
         .csv = "Date,Description,Amount\n22 Dec,GROCER,-41.20\n30 Dec,FUEL,-60.00\n12 Jan,RENT,-700.00\n",
         .dates = {"2025-12-22", "2025-12-30", "2026-01-12"},
         .guessed = {"2025", "2026"}},
        {.name = "months before today",
         .csv = "Date,Description,Amount\n02 Mar,GROCER,-41.20\n20 May,FUEL,-60.00\n",
         .dates = {"2026-03-02", "2026-05-20"},
         .guessed = {"2026"}},
    };
    for (const YearCase& each : cases) expectYears(each);
}

TEST_F(RowYearsTest, TakesNoYearFromATimeOfDay) {
    // Next to a day and month, the hour can pass for a two-digit year: "05 Apr 14:32" begins like
    // 5 April 2014. These cases must fall back on 2026 and say so. In the neighbours, "05 Apr 24"
    // does mean 2024, and "05 Apr 2025 14:32" gives 2025 despite the time after it.
    const YearCase cases[] = {
        {.name = "a time column",
         .csv = "Date,Time,Description,Amount,Balance\n06 Mar,14:32,GROCER,-41.20,958.80\n"
                "17 Mar,18:47,FUEL,-60.00,898.80\n",
         .dates = {"2026-03-06", "2026-03-17"},
         .guessed = {"2026"}},
        {.name = "a print time",
         .title = {"Kestrel Bank", "Printed 05 Apr 14:32"},
         .rows = {{"06 Mar", "GROCER", "-41.20"}, {"17 Mar", "FUEL", "-60.00"}},
         .dates = {"2026-03-06", "2026-03-17"},
         .guessed = {"2026"}},
        // Neighbours: a two-digit year, and a year beside the time.
        {.name = "a print date with a two-digit year",
         .title = {"Kestrel Bank", "Printed 05 Apr 24"},
         .rows = {{"06 Mar", "GROCER", "-41.20"}, {"17 Mar", "FUEL", "-60.00"}},
         .dates = {"2024-03-06", "2024-03-17"}},
        {.name = "a print date and time",
         .title = {"Kestrel Bank", "Printed 05 Apr 2025 14:32"},
         .rows = {{"06 Mar", "GROCER", "-41.20"}, {"17 Mar", "FUEL", "-60.00"}},
         .dates = {"2025-03-06", "2025-03-17"}},
    };
    for (const YearCase& each : cases) expectYears(each);
}

TEST_F(RowYearsTest, TakesNoYearFromAPostcodeABankCodeOrACustomerNumber) {
    // Shared by the PDF cases, so only the title can account for a different year. The bank code
    // preamble is a CSV case and brings its own rows.
    const std::vector<std::vector<std::string>> rows{{"06 Mar", "GROCER", "-41.20"},
                                                     {"17 Mar", "FUEL", "-60.00"}};
    // Each rejected number would make a believable year: 2000, 2011, 2019 and 2010. The Czech
    // account is the closest trap, since "2001234567/2010" has the same slash before the year as
    // "Auszug 11/2025", which does count. The last two cases keep the postcode 2000 in the title,
    // so the converter has to pass over it and still find 2025 or 2024.
    const YearCase cases[] = {
        {.name = "a Belgian postcode",
         .title = {"Kestrel BVBA, Meir 12, 2000 Antwerpen"},
         .rows = rows,
         .dates = {"2026-03-06", "2026-03-17"},
         .guessed = {"2026"}},
        {.name = "a Dutch postcode",
         .title = {"Kestrel Trading, Grote Markt 1, 2011 RD Haarlem"},
         .rows = rows,
         .dates = {"2026-03-06", "2026-03-17"},
         .guessed = {"2026"}},
        {.name = "a customer number",
         .title = {"Kestrel Bank", "Customer number 2019"},
         .rows = rows,
         .dates = {"2026-03-06", "2026-03-17"},
         .guessed = {"2026"}},
        {.name = "a bank code in a preamble",
         .csv = "Konto;BLZ\n1234567;2010\n\nBuchungstag;Verwendungszweck;Betrag\n06.03.;Miete;-500,00\n"
                "17.03.;Apotheke;-12,40\n",
         .dates = {"2026-03-06", "2026-03-17"},
         .guessed = {"2026"}},
        {.name = "a Czech account and bank code",
         .title = {"Kestrel banka", "Account 2001234567/2010"},
         .rows = rows,
         .dates = {"2026-03-06", "2026-03-17"},
         .guessed = {"2026"}},
        // Neighbours: a statement number and a month with its year.
        {.name = "a statement number",
         .title = {"Kestrel Bank, Meir 12, 2000 Antwerpen", "Auszug 11/2025"},
         .rows = rows,
         .dates = {"2025-03-06", "2025-03-17"}},
        {.name = "a month and its year",
         .title = {"Kestrel Bank, Meir 12, 2000 Antwerpen", "Statement March 2024"},
         .rows = rows,
         .dates = {"2024-03-06", "2024-03-17"}},
    };
    for (const YearCase& each : cases) expectYears(each);
}

TEST_F(RowYearsTest, TakesNoYearFromADateADescriptionQuotes) {
    // The invoice date is complete, with day, month and year, but it stands in the description, so
    // the first case falls back on 2026. The other two keep such a quoted date and get 2024 from a
    // better place. In the last one that is the row dated 01/01/24, which has no amount and yields
    // no transaction, yet still supplies the year for the rows after it.
    const YearCase cases[] = {
        {.name = "an invoice date",
         .csv = "Date,Description,Amount\n05/01,Payment invoice 4411 of 28/12/2023,-120.00\n"
                "09/01,GROCER,-41.20\n",
         .dates = {"2026-01-05", "2026-01-09"},
         .guessed = {"2026"}},
        // Neighbours: the statement's date, and a year the date column prints.
        {.name = "a statement date",
         .csv = "Statement date,31/01/2024\n\nDate,Description,Amount\n05/01,Payment invoice 4411 of "
                "28/12/2023,-120.00\n09/01,GROCER,-41.20\n",
         .dates = {"2024-01-05", "2024-01-09"}},
        {.name = "a dated row",
         .csv = "Date,Description,Amount\n01/01/24,Balance brought forward,\n05/01,Payment invoice 4411 of "
                "28/12/2022,-120.00\n09/01,GROCER,-41.20\n",
         .dates = {"2024-01-05", "2024-01-09"}},
    };
    // The expected dates list transactions, not printed rows, so the balance brought forward has
    // no entry among them.
    for (const YearCase& each : cases) expectYears(each);
}
}  // namespace
}  // namespace mirovan
