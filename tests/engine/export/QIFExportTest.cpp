/*
 * Checks QIF export by comparing the whole output text, so a changed field order, an extra line or
 * a bare LF fails. The tests pass transactions through one helper, which builds the input and
 * options.
 */
#include <gtest/gtest.h>

#include "engine/export/Exporter.h"
#include "tests/engine/export/ExportFixtures.h"

namespace mirovan {
namespace {
using testing::day;
using testing::line;

std::string qif(std::vector<Transaction> transactions, AccountKind kind = AccountKind::checking,
                std::optional<std::string> currency = {}) {
    ExportInput input;
    input.transactions = std::move(transactions);
    auto chosen = testing::options(kind);
    // Replaces whatever currency the fixture options hold, even when the caller gives none.
    chosen.currency = std::move(currency);
    return testing::exportText(input, ExportFormat::qif, chosen);
}

TEST(QIFExportTest, NamesTheAccountType) {
    EXPECT_EQ(qif({}, AccountKind::creditCard), "!Type:CCard\r\n");
    EXPECT_EQ(qif({}, AccountKind::savings), "!Type:Bank\r\n");
    EXPECT_EQ(qif({}, AccountKind::checking), "!Type:Bank\r\n");
}

TEST(QIFExportTest, WritesOneRecordPerLine) {
    EXPECT_EQ(qif({line(day(2024, 3, 5), "Coffee\nshop", "-42.5")}),
              "!Type:Bank\r\nD03/05/2024\r\nT-42.50\r\nPCoffee shop\r\n^\r\n");
    // Yen has no minor unit, so the amount gets no decimals; the lower-case code works too.
    EXPECT_EQ(qif({line(day(2024, 3, 5), "x", "-1500")}, AccountKind::checking, "jpy"),
              "!Type:Bank\r\nD03/05/2024\r\nT-1500\r\nPx\r\n^\r\n");
}

TEST(QIFExportTest, WritesPayeeAlwaysAndNumberOnlyForAReference) {
    // A payee that cleans to nothing still writes a bare P, and a blank but non-empty reference a
    // bare N.
    EXPECT_EQ(qif({line(day(2024, 3, 5), "\u202E \t", "1", {}, "   ")}),
              "!Type:Bank\r\nD03/05/2024\r\nT1.00\r\nP\r\nN\r\n^\r\n");
    EXPECT_EQ(qif({line(day(2024, 3, 5), "a", "1", {}, "")}),
              "!Type:Bank\r\nD03/05/2024\r\nT1.00\r\nPa\r\n^\r\n");
    // The reference is trimmed and its inner line break becomes a space, keeping N on one line.
    EXPECT_EQ(qif({line(day(2024, 3, 5), "a", "1", {}, " 12\n3 ")}),
              "!Type:Bank\r\nD03/05/2024\r\nT1.00\r\nPa\r\nN12 3\r\n^\r\n");
}
}  // namespace
}  // namespace mirovan
