/*
 * Runs whole statements through Converter::convert and checks how column and section headings
 * decide which column dates a row, which side an amount falls on and which rows count as
 * transactions. CSV cases pass their text as bytes; PDF cases fill a StatementLayout, render it
 * with fixtures::statementPDF and convert the outcome. The expected lists compare dates or amounts
 * in transaction order, so a lost, extra or reordered row fails just as a misread value does.
 * Every case builds its own Converter, so nothing carries over between headings, and a scoped
 * trace names the case that failed.
 */
#include "engine/conversion/Converter.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "tests/fixtures/StatementPDF.h"
#include "tests/support/Decimals.h"
#include "tests/support/RecordPrinters.h"

// Column headings and section headings as real statements print them, each read end to end beside
// the nearest heading that already read right.
namespace mirovan::converter_headings {
namespace {
using ::testing::ElementsAre;

// The braces pick the iterator-pair constructor, since iterators don't convert to bytes; the bytes
// are copied, so the result outlives `text`.
std::vector<std::uint8_t> csvBytes(std::string_view text) { return {text.begin(), text.end()}; }

// Keeps the order of the transactions, which lets ElementsAre check their count and sequence along
// with their values.
std::vector<platform::Decimal> amountsOf(const ConversionResult& result) {
    std::vector<platform::Decimal> amounts;
    for (const Transaction& transaction : result.transactions) amounts.push_back(transaction.amount);
    return amounts;
}

std::vector<LocalDate> datesOf(const ConversionResult& result) {
    std::vector<LocalDate> dates;
    for (const Transaction& transaction : result.transactions) dates.push_back(transaction.date);
    return dates;
}

LocalDate on(std::int64_t year, std::int64_t month, std::int64_t day) {
    return LocalDate{.year = year, .month = month, .day = day};
}

// The first header holding the word "date" dated every row with the period's start.
TEST(ConverterHeadingsTest, DatesRowsByTheTransactionsOwnDateColumn) {
    // The first column holds 1 November on every row, so choosing it would give three equal dates.
    // 15/11/2019 can only be day first, while 02/11 and 10/11 read either way and must come out as
    // 2 and 10 November.
    const std::string_view rows =
        "01/11/2019,02/11/2019,Grocer,-12.50\n"
        "01/11/2019,10/11/2019,Salary,1500.00\n"
        "01/11/2019,15/11/2019,Rent,-700.00\n";
    // The column that loses the date is still expected to be kept as a value date, not ignored.
    const std::tuple<std::string_view, std::vector<ColumnRole>> headers[] = {
        {"Period start date,Transaction date,Description,Amount\n",
         {ColumnRole::valueDate, ColumnRole::date, ColumnRole::description, ColumnRole::amount}},
        {"Statement date,Date,Description,Amount\n",
         {ColumnRole::valueDate, ColumnRole::date, ColumnRole::description, ColumnRole::amount}},
        // No header names another date: the cells, one date on every row, do.
        {"Datum,Buchungstag,Description,Amount\n",
         {ColumnRole::valueDate, ColumnRole::date, ColumnRole::description, ColumnRole::amount}},
    };
    for (const auto& [header, roles] : headers) {
        SCOPED_TRACE(header);
        // Two string views can't be joined with +, hence the copies. The joined temporary lives
        // until the call ends, and csvBytes has copied it by then.
        const auto result = Converter().convert(csvBytes(std::string(header) + std::string(rows)), "nov.csv");
        EXPECT_THAT(datesOf(result), ElementsAre(on(2019, 11, 2), on(2019, 11, 10), on(2019, 11, 15)));
        EXPECT_EQ(result.mapping.roles, roles);
    }
}

// A first date column beside a value date keeps the date, whatever its cells hold.
TEST(ConverterHeadingsTest, KeepsTheFirstDateColumnBesideAValueDate) {
    // The second file repeats one value date on every row; the third repeats one date in the first
    // column instead. That last one has the same cells as the test above, but here the second
    // heading is a value date, so 1 November is the right answer.
    const std::tuple<std::string_view, LocalDate> files[] = {
        {"Date,Value date,Description,Amount\n"
         "02/11/2019,03/11/2019,Grocer,-12.50\n"
         "10/11/2019,11/11/2019,Salary,1500.00\n"
         "15/11/2019,18/11/2019,Rent,-700.00\n",
         on(2019, 11, 2)},
        {"Booking date,Value date,Description,Amount\n"
         "02/11/2019,01/11/2019,Grocer,-12.50\n"
         "10/11/2019,01/11/2019,Salary,1500.00\n"
         "15/11/2019,01/11/2019,Rent,-700.00\n",
         on(2019, 11, 2)},
        {"Date,Value date,Description,Amount\n"
         "01/11/2019,02/11/2019,Grocer,-12.50\n"
         "01/11/2019,10/11/2019,Salary,1500.00\n"
         "01/11/2019,15/11/2019,Rent,-700.00\n",
         on(2019, 11, 1)},
    };
    for (const auto& [csv, firstDate] : files) {
        SCOPED_TRACE(csv);
        const auto result = Converter().convert(csvBytes(csv), "nov.csv");
        // Stops the test before transactions[0] is read from an empty list.
        ASSERT_EQ(result.transactions.size(), 3u);
        EXPECT_EQ(result.transactions[0].date, firstDate);
        EXPECT_THAT(
            result.mapping.roles,
            ElementsAre(
                ColumnRole::date, ColumnRole::valueDate, ColumnRole::description, ColumnRole::amount));
    }
}

/// A Dutch current account without balances: Datum | Naam/omschrijving | money out | money in.
fixtures::StatementLayout dutchStatement(std::string_view out, std::string_view in) {
    fixtures::StatementLayout layout;
    layout.pageWidth = 595;
    layout.pageHeight = 842;
    layout.title = {"Polderbank N.V.", "Rekeningafschrift", "Periode 01-03-2024 t/m 31-03-2024"};
    // Each column gives its heading, its x position and whether it is right-aligned, as the money
    // columns are.
    layout.columns = {{"Datum", 40, false},
                      {"Naam/omschrijving", 100, false},
                      {std::string(out), 430, true},
                      {std::string(in), 540, true}};
    // The amounts carry no sign, so only the column they stand in tells the direction: "45,20"
    // under `out` must become -45.20 and "2.450,00" under `in` must become 2450.00.
    layout.rows = {
        {.cells = {"01-03-2024", "Albert Heijn 1234 Utrecht", "45,20", ""}},
        {.cells = {"04-03-2024", "Werkgever B.V. salaris", "", "2.450,00"}},
        {.cells = {"08-03-2024", "Huur maart", "1.150,00", ""}},
        {.cells = {"15-03-2024", "Energiebedrijf termijn", "98,75", ""}},
        {.cells = {"22-03-2024", "Teruggave belasting", "", "312,40"}},
    };
    return layout;
}

// "bedrag" outscored "debet": every payment was read as money in.
TEST(ConverterHeadingsTest, ReadsAHeaderNamingDebitOrCreditBesideAnAmountWordAsThatSide) {
    // Only the first pair holds the amount word; both pairs must give the same amounts and roles.
    const std::tuple<std::string_view, std::string_view> headings[] = {
        {"Bedrag af (debet)", "Bedrag bij (credit)"},
        {"Af (debet)", "Bij (credit)"},
    };
    for (const auto& [out, in] : headings) {
        SCOPED_TRACE(out);
        const auto result = Converter().convert(fixtures::statementPDF(dutchStatement(out, in)), "maart.pdf");
        EXPECT_THAT(
            amountsOf(result),
            ElementsAre(dec("-45.20"), dec("2450.00"), dec("-1150.00"), dec("-98.75"), dec("312.40")));
        EXPECT_THAT(
            result.mapping.roles,
            ElementsAre(ColumnRole::date, ColumnRole::description, ColumnRole::debit, ColumnRole::credit));
    }
}

/// A British current account dated «12th Feb» (or «12 Feb» when `ordinals` is false), with
/// descriptions and wrapped lines that hold ordinals of their own.
fixtures::StatementLayout ordinalStatement(bool ordinals) {
    // Switches only the dates of the rows and of the title. The ordinals inside descriptions and
    // wrapped lines stay in both variants.
    const auto day = [&](std::string_view ordinal, std::string_view plain) {
        return std::string(ordinals ? ordinal : plain);
    };
    fixtures::StatementLayout layout;
    layout.pageWidth = 595;
    layout.pageHeight = 842;
    layout.points = 9;
    layout.lineStep = 13.5;
    // The row dates print no year, so the 2022 in the expected dates has to come from this period.
    layout.title = {
        "Northbank plc Current Account",
        "Your transactions " + day("12th Feb", "12 Feb") + " 2022 to " + day("11th Mar", "11 Mar") + " 2022"};
    layout.columns = {{"Date", 40, false},
                      {"Description", 100, false},
                      {"Paid out", 420, true},
                      {"Paid in", 490, true},
                      {"Balance", 560, true}};
    // The running balance implies 1,000.00 at the start: less 650.00 is 350.00, plus 1,800.00 is
    // 2,150.00, less 4.50 is 2,145.50, the closing balance printed below. Change one amount and
    // the balances after it must follow, or the statement no longer balances.
    layout.rows = {
        {.cells = {day("16th Feb", "16 Feb"), "RENT 1ST FLOOR FLAT", "650.00", "", "350.00"},
         .wrapped = {"2nd Avenue Lettings"}},
        {.cells = {day("22nd Feb", "22 Feb"), "SALARY NORTHWIND LTD", "", "1,800.00", "2,150.00"}},
        {.cells = {day("1st Mar", "01 Mar"), "CARD PAYMENT 1st Stop Cafe", "4.50", "", "2,145.50"},
         .wrapped = {"21st Century Coffee"}},
    };
    layout.closing = {"Closing balance 2,145.50"};
    return layout;
}

// «12th Feb» started no row: "No transaction table was found".
TEST(ConverterHeadingsTest, StartsARowAtAnOrdinalDay) {
    for (const bool ordinals : {true, false}) {
        SCOPED_TRACE(ordinals ? "12th Feb" : "12 Feb");
        const auto result =
            Converter().convert(fixtures::statementPDF(ordinalStatement(ordinals)), "february.pdf");
        EXPECT_THAT(datesOf(result), ElementsAre(on(2022, 2, 16), on(2022, 2, 22), on(2022, 3, 1)));
        EXPECT_THAT(amountsOf(result), ElementsAre(dec("-650.00"), dec("1800.00"), dec("-4.50")));
        ASSERT_EQ(result.transactions.size(), 3u);
        // The wrapped line begins with "2nd", which must not open a row of its own; it joins the
        // description after a space.
        EXPECT_EQ(result.transactions[0].description, "RENT 1ST FLOOR FLAT 2nd Avenue Lettings");
        EXPECT_EQ(result.transactions[2].description, "CARD PAYMENT 1st Stop Cafe 21st Century Coffee");
        EXPECT_EQ(result.reconciliation.status, ReconciliationStatus::balanced())
            << ::testing::PrintToString(result.issues);
    }
}

/// A US checking account whose withdrawals are printed positive under their section, followed by
/// its daily balances as pairs of a date and a balance under `dailyHeading`.
fixtures::StatementLayout checkingStatement(std::string_view dailyHeading) {
    fixtures::StatementLayout layout;
    layout.title = {"Riverside Bank",
                    "Statement period 07/01/2024 - 07/31/2024",
                    "Beginning balance 1,000.00",
                    "Ending balance 1,250.00"};
    // The two columns without a heading hold the second date and balance of each daily balance
    // row.
    layout.columns = {{"Date", 40, false},
                      {"Description", 100, false},
                      {"Amount", 330, true},
                      {"", 400, false},
                      {"", 540, true}};
    // 1,000.00 plus 500.00 and 100.00, less 120.00 and 230.00, gives the printed 1,250.00. The
    // daily rows start with a date and put a balance in the Amount column, so they look like
    // transactions: if the withdrawals section stayed open, 1,500.00 would count as money out.
    layout.rows = {
        {.cells = {"DEPOSITS AND ADDITIONS", "", "", "", ""}},
        {.cells = {"07/02", "Payroll deposit Acme Corp", "500.00", "", ""}},
        {.cells = {"07/15", "Transfer from savings", "100.00", "", ""}},
        {.cells = {"WITHDRAWALS", "", "", "", ""}},
        {.cells = {"07/05", "Card purchase Green Grocer", "120.00", "", ""}},
        {.cells = {"07/11", "Electric company autopay", "230.00", "", ""}},
        {.cells = {std::string(dailyHeading), "", "", "", ""}},
        {.cells = {"07/02", "", "1,500.00", "07/05", "1,380.00"}},
        {.cells = {"07/11", "", "1,150.00", "07/15", "1,250.00"}},
    };
    return layout;
}

// Only "daily balance" as consecutive words opened the section: the balances became withdrawals,
// and the heading's "ending balance" labelled a day's balance the statement's closing.
TEST(ConverterHeadingsTest, ReadsNoRowsFromADailyBalanceSectionWithAWordInsideItsHeading) {
    // The first heading contains the words "ENDING BALANCE", the second uses another word and a
    // plural, and the third has nothing between its two words.
    for (const std::string_view heading :
         {"DAILY ENDING BALANCE", "Daily closing balances", "DAILY BALANCE"}) {
        SCOPED_TRACE(heading);
        const auto result =
            Converter().convert(fixtures::statementPDF(checkingStatement(heading)), "july.pdf");
        // Printed order, not date order: the deposit of 07/15 comes before the withdrawal of
        // 07/05.
        EXPECT_THAT(amountsOf(result),
                    ElementsAre(dec("500.00"), dec("100.00"), dec("-120.00"), dec("-230.00")));
        EXPECT_EQ(result.reconciliation.status, ReconciliationStatus::balanced())
            << ::testing::PrintToString(result.issues);
        // The first balance under the daily heading is 1,500.00, so a closing balance taken from
        // there would differ from the one in the title.
        EXPECT_EQ(result.info.closingBalance, dec("1250.00"));
    }
}
}  // namespace
}  // namespace mirovan::converter_headings
