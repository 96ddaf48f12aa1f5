/*
 * Checks the two string-backed enums, ExportFormat and AccountKind, through the shared platform
 * helpers that turn raw text into a case and list the cases. One test pins which strings are
 * accepted; the other pins the size and ends of the lists, a few names and extensions, and the
 * round trip of each format.
 */
#include "engine/records/ExportFormat.h"

#include <gtest/gtest.h>

#include "engine/records/AccountKind.h"
#include "tests/support/RecordPrinters.h"

using namespace mirovan;

TEST(ExportFormatTest, ReadsOnlyExactRawValues) {
    EXPECT_EQ(platform::fromRaw<ExportFormat>("lunchMoney"), ExportFormat::lunchMoney);
    // Matching is case-sensitive and trims nothing, so near misses give nullopt instead of the
    // closest case.
    EXPECT_EQ(platform::fromRaw<ExportFormat>("CSV"), std::nullopt);
    EXPECT_EQ(platform::fromRaw<ExportFormat>(" csv"), std::nullopt);
    EXPECT_EQ(platform::fromRaw<ExportFormat>("lunchmoney"), std::nullopt);
    EXPECT_EQ(platform::fromRaw<AccountKind>("creditCard"), AccountKind::creditCard);
    EXPECT_EQ(platform::fromRaw<AccountKind>("credit"), std::nullopt);
}

TEST(ExportFormatTest, NamesEveryFormatAndItsExtension) {
    // Adding or removing a format has to change this count. ASSERT stops the test here, before the
    // checks on both ends of the list.
    ASSERT_EQ(platform::allCases<ExportFormat>.size(), 13u);
    EXPECT_EQ(platform::allCases<ExportFormat>.front(), ExportFormat::csv);
    EXPECT_EQ(platform::allCases<ExportFormat>.back(), ExportFormat::ledger);
    EXPECT_EQ(displayName(ExportFormat::ofx1), "OFX 1 (SGML)");
    EXPECT_EQ(fileExtension(ExportFormat::ofx1), "ofx");
    EXPECT_EQ(displayName(ExportFormat::ledger), "Ledger / hledger");
    for (const ExportFormat format :
         {ExportFormat::ynab, ExportFormat::actual, ExportFormat::lunchMoney, ExportFormat::xero}) {
        EXPECT_EQ(fileExtension(format), "csv") << rawValue(format);
    }
    // Also catches two formats that share a raw value: fromRaw could return only one of them, and
    // the comparison would fail for the other.
    for (const ExportFormat format : platform::allCases<ExportFormat>) {
        EXPECT_EQ(platform::fromRaw<ExportFormat>(rawValue(format)), format);
    }
    ASSERT_EQ(platform::allCases<AccountKind>.size(), 3u);
    EXPECT_EQ(platform::allCases<AccountKind>.front(), AccountKind::checking);
}
