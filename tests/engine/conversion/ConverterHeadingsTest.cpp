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

/// A British current account dated «12th Feb» (or «12 Feb» when `ordinals` is false), with
/// descriptions and wrapped lines that hold ordinals of their own.
fixtures::StatementLayout ordinalStatement(bool ordinals) {
    const auto day = [&](std::string_view ordinal, std::string_view plain) {
        return std::string(ordinals ? ordinal : plain);
    };
    fixtures::StatementLayout layout;
    layout.pageWidth = 595;
    layout.pageHeight = 842;
    layout.points = 9;
    layout.lineStep = 13.5;
    layout.title = {
        "Northbank plc Current Account",
        "Your transactions " + day("12th Feb", "12 Feb") + " 2022 to " + day("11th Mar", "11 Mar") + " 2022"};
    layout.columns = {{"Date", 40, false},
                      {"Description", 100, false},
                      {"Paid out", 420, true},
                      {"Paid in", 490, true},
                      {"Balance", 560, true}};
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
        EXPECT_EQ(result.transactions[0].description, "RENT 1ST FLOOR FLAT 2nd Avenue Lettings");
        EXPECT_EQ(result.transactions[2].description, "CARD PAYMENT 1st Stop Cafe 21st Century Coffee");
        EXPECT_EQ(result.reconciliation.status, ReconciliationStatus::balanced())
            << ::testing::PrintToString(result.issues);
    }
}

}  // namespace
}  // namespace mirovan::converter_headings
