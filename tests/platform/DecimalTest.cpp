/*
 * Checks decimal arithmetic, comparison, rounding, parsing and formatting with values built from
 * text, so that no binary fraction blurs an expected result. A value keeps the number of places it
 * was written with, but equality and hashing ignore it. Results outside the range must be
 * reported, never wrapped.
 */
#include "platform/Decimal.h"

#include <string>
#include <unordered_set>

#include <gtest/gtest.h>

using platform::Decimal;

namespace {
// A text that does not parse fails the test but yields a default value, so the remaining checks
// still run.
Decimal dec(std::string_view text) {
    auto value = Decimal::parse(text);
    EXPECT_TRUE(value.has_value()) << text;
    return value.value_or(Decimal{});
}
}  // namespace

TEST(DecimalTest, AddsExactly) {
    EXPECT_EQ(dec("0.1") + dec("0.2"), dec("0.3"));
    EXPECT_EQ((dec("1234.56") + dec("0.44")).formatted(2), "1235.00");
    EXPECT_EQ(dec("1.005") - dec("2"), dec("-0.995"));
}

TEST(DecimalTest, EqualsAndHashesByValue) {
    EXPECT_EQ(dec("1.5"), dec("1.50"));
    EXPECT_EQ(std::hash<Decimal>{}(dec("1.5")), std::hash<Decimal>{}(dec("1.50")));
    EXPECT_EQ(std::hash<Decimal>{}(dec("0")), std::hash<Decimal>{}(dec("-0.00")));
    EXPECT_EQ(dec("1.50").scale(), 2);
    // A set needs equality and hash to agree; if they differed, both spellings of two could stay
    // in it.
    const std::unordered_set<Decimal> values{dec("2"), dec("2.000")};
    EXPECT_EQ(values.size(), 1u);
}

TEST(DecimalTest, SumsManyLargeValuesExactly) {
    const Decimal value = dec("999999999999999.999999");
    Decimal sum;
    for (int index = 0; index < 10'000; ++index) sum += value;
    // Each term is 10^15 less 0.000001, so 10,000 of them make 10^19 less 0.01.
    EXPECT_EQ(sum, dec("9999999999999999999.99"));
}

TEST(DecimalTest, RoundsByEachRule) {
    // The default sends a tie to the even digit: 0.125 goes down to 0.12 and 0.135 up to 0.14.
    // 0.1251 lies past the tie and goes up.
    EXPECT_EQ(dec("0.125").rounded(2), dec("0.12"));
    EXPECT_EQ(dec("0.125").rounded(2, Decimal::Rounding::halfAwayFromZero), dec("0.13"));
    EXPECT_EQ(dec("-0.125").rounded(2, Decimal::Rounding::halfAwayFromZero), dec("-0.13"));
    EXPECT_EQ(dec("0.135").rounded(2), dec("0.14"));
    EXPECT_EQ(dec("0.1251").rounded(2), dec("0.13"));
    EXPECT_EQ(dec("2.5").rounded(0).toString(), "2");
    // Rounding to more places than the value has adds no zeros, unlike formatted.
    EXPECT_EQ(dec("1.2").rounded(4).toString(), "1.2");
}

TEST(DecimalTest, RefusesOverflow) {
    // This is 2^127 - 1, the largest signed 128-bit integer. The negative side reaches one
    // further, so the same digits plus one parse only with a minus sign.
    const auto largest = Decimal::parse("170141183460469231731687303715884105727");
    ASSERT_TRUE(largest.has_value());
    EXPECT_FALSE(Decimal::parse("170141183460469231731687303715884105728").has_value());
    EXPECT_TRUE(Decimal::parse("-170141183460469231731687303715884105728").has_value());
    EXPECT_FALSE(largest->adding(Decimal(1)).has_value());
    EXPECT_FALSE(largest->multiplying(Decimal(2)).has_value());
    // The sum needs one decimal place, and the largest value times ten no longer fits.
    EXPECT_FALSE(largest->adding(dec("0.5")).has_value());
    EXPECT_THROW((void)(*largest + Decimal(1)), platform::DecimalOverflow);
    // Bringing both sides to the same scale would overflow here too, yet a comparison has to give
    // the right order.
    EXPECT_LT(dec("0.5"), *largest);
    EXPECT_GT(*largest, dec("99999999999999999999999999999999999.99"));
}

TEST(DecimalTest, ParsesOnlyPlainNumbers) {
    for (const char* text : {"", "-", ".", "5.", ".5", "1,5", "+1", "1e5", "--1", "1.2.3", " 1", "١"}) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(Decimal::parse(text).has_value());
    }
    EXPECT_EQ(dec("-0.00").sign(), 0);
    EXPECT_FALSE(dec("-0.00").isNegative());
}

TEST(DecimalTest, FormatsWithPlacesAndGrouping) {
    using G = Decimal::Grouping;
    EXPECT_EQ(dec("1234567.891").formatted(2, G::thousands), "1,234,567.89");
    EXPECT_EQ(dec("-1234.5").formatted(2, G::thousands), "-1,234.50");
    EXPECT_EQ(dec("0.05").formatted(2), "0.05");
    EXPECT_EQ(dec("-0.004").formatted(2), "0.00");
    // Rounding comes before grouping: the carry turns 999.995 into 1000.00, which then needs a
    // separator.
    EXPECT_EQ(dec("999.995").formatted(2, G::thousands), "1,000.00");
    EXPECT_EQ(dec("12").formatted(0), "12");
    EXPECT_EQ(dec("-12.50").toString(), "-12.50");
    EXPECT_DOUBLE_EQ(dec("-12.25").toDouble(), -12.25);
}

TEST(DecimalTest, FormatsUnroundedWithEveryWrittenDigit) {
    using G = Decimal::Grouping;
    // The places are a minimum here: -2.805 keeps its third digit, while -12.5 is filled up to
    // -12.50.
    EXPECT_EQ(dec("-2.805").formattedUnrounded(2), "-2.805");
    EXPECT_EQ(dec("1234567.891").formattedUnrounded(2, G::thousands), "1,234,567.891");
    EXPECT_EQ(dec("350.000").formattedUnrounded(2), "350.000");  // the zeros were written too
    EXPECT_EQ(dec("-12.5").formattedUnrounded(2, G::thousands), "-12.50");
    EXPECT_EQ(dec("1500").formattedUnrounded(0), "1500");
    EXPECT_EQ(dec("-0.000").formattedUnrounded(2), "0.000");
}
