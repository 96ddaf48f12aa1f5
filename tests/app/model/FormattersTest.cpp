/*
 * Checks the exact text made from amounts, counts, account numbers and statement periods. Amounts
 * run through a table in which each value is formatted twice, with and without thousands
 * separators, and the other formatters are called directly with their edge values. No state is
 * shared, so the tests can run alone and in any order.
 */
#include "app/model/Formatters.h"

#include <gtest/gtest.h>

#include "tests/support/Decimals.h"

namespace mirovan {
namespace {
// Both formatters pad to at least two decimals and keep further written digits, so 12 becomes
// 12.00 while 0.005 keeps its third decimal. The money form alone groups by thousands.
TEST(FormattersTest, WritesAmountsToTheirLastWrittenDigitWithoutTheProcessLocale) {
    const std::tuple<std::string_view, std::string_view, std::string_view> cases[] = {
        // value, money, plain
        {"0", "0.00", "0.00"},
        {"-12.5", "-12.50", "-12.50"},
        {"1234.5", "1,234.50", "1234.50"},
        {"-0.5", "-0.50", "-0.50"},
        {"12", "12.00", "12.00"},
        // Issue 81: a third decimal is shown, never rounded away; in the edit field two digits would
        // also store 1.12 as the user's edit of 1.125 on an unchanged Save.
        {"1.125", "1.125", "1.125"},
        {"1234567.891", "1,234,567.891", "1234567.891"},
        {"-2.805", "-2.805", "-2.805"},
        {"350.005", "350.005", "350.005"},
        {"0.005", "0.005", "0.005"},
        {"-0.001", "-0.001", "-0.001"},
        {"-999999.995", "-999,999.995", "-999999.995"},
    };
    for (const auto& [value, money, plain] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(moneyFormatter(dec(value)), money);
        EXPECT_EQ(plainNumberFormatter(dec(value)), plain);
    }
}

TEST(FormattersTest, WordsCountsAccountsAndPeriods) {
    EXPECT_EQ(countText(1, "file"), "1 file");
    EXPECT_EQ(countText(0, "file"), "0 files");
    // The singular belongs to exactly 1, so zero and negative counts take the plural.
    EXPECT_EQ(countText(-1, "file"), "-1 files");
    EXPECT_EQ(countText(3, "saved layout"), "3 saved layouts");
    // The third argument replaces the default plural, which merely appends an s.
    EXPECT_EQ(countText(2, "match", "matches"), "2 matches");
    EXPECT_EQ(countText(1, "match", "matches"), "1 match");
    EXPECT_EQ(countText(12345, "file"), "12345 files");

    // Separators are dropped before the last four characters are taken: 12 3456 7890 becomes
    // 1234567890 and then 7890 behind an ellipsis.
    EXPECT_EQ(accountText("12 3456 7890"), "\u20267890");
    EXPECT_EQ(accountText("12-34"), "\u20261234");
    EXPECT_EQ(accountText("123"), "\u2026123");
    // Text without a letter or digit still gives the ellipsis, whereas an empty or absent number
    // gives a dash.
    EXPECT_EQ(accountText("--"), "\u2026");
    EXPECT_EQ(accountText(""), "\u2014");
    EXPECT_EQ(accountText(std::nullopt), "\u2014");
    // The last four are counted in characters, not bytes. Each of these takes two bytes in UTF-8,
    // so counting four bytes would keep just two of them.
    EXPECT_EQ(accountText("DE89 \u00c4\u00d6\u00dc \u0663\u0664"), "\u2026\u00d6\u00dc\u0663\u0664");

    const LocalDate start{2024, 1, 1};
    const LocalDate end{2024, 1, 31};
    EXPECT_EQ(periodText(StatementInfo{.periodStart = start, .periodEnd = end}), "2024-01-01 to 2024-01-31");
    EXPECT_EQ(periodText(StatementInfo{.periodEnd = end}), "to 2024-01-31");
    EXPECT_EQ(periodText(StatementInfo{.periodStart = start}), "from 2024-01-01");
    EXPECT_EQ(periodText(StatementInfo{}), "\u2014");
}
}  // namespace
}  // namespace mirovan
