/*
 * Pins LocalDate as a plain value of year, month and day. Building one checks nothing, so an
 * impossible day can be held and printed; validity is a separate question that isValid answers.
 * The remaining tests cover the ISO text, the ordering and the fields that decoding insists on.
 */
#include "engine/records/LocalDate.h"

#include <tuple>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/records/KeyedCoding.h"
#include "tests/support/RecordPrinters.h"

using namespace mirovan;

TEST(LocalDateTest, ValidatesRealDaysWithinTheYearRange) {
    // The year range includes both ends: 1900-01-01 and 2200-12-31 pass, while the day before and
    // the day after fail. The INT64_MAX row would expose arithmetic that narrows or overflows the
    // year before checking it.
    const std::tuple<std::int64_t, std::int64_t, std::int64_t, bool> cases[] = {
        {2024, 2, 29, true},
        {2023, 2, 29, false},  // common year
        {2000, 2, 29, true},   // divisible by 400
        {2100, 2, 29, false},  // divisible by 100 only
        {2024, 4, 31, false},
        {2024, 1, 31, true},
        {2024, 1, 32, false},
        {2024, 1, 0, false},
        {2024, 0, 10, false},
        {2024, 13, 1, false},
        {1899, 12, 31, false},
        {1900, 1, 1, true},
        {2200, 12, 31, true},
        {2201, 1, 1, false},
        {2024, -1, 1, false},
        {INT64_MAX, 1, 1, false},
    };
    for (const auto& [year, month, day, valid] : cases) {
        SCOPED_TRACE(testing::Message() << year << "-" << month << "-" << day);
        EXPECT_EQ(LocalDate::isValid(year, month, day), valid);
        // The static and the member form must agree on each row.
        EXPECT_EQ((LocalDate{.year = year, .month = month, .day = day}.isValid()), valid);
    }
}

TEST(LocalDateTest, WritesIsoTextWithoutCuttingDigits) {
    // Four, two and two digits are minimum widths: 5 is padded to 0005, but 12345 is printed in
    // full.
    EXPECT_EQ((LocalDate{2024, 3, 7}.isoText()), "2024-03-07");
    EXPECT_EQ((LocalDate{5, 1, 2}.isoText()), "0005-01-02");
    EXPECT_EQ((LocalDate{12345, 10, 11}.isoText()), "12345-10-11");
    EXPECT_EQ((LocalDate{2024, 123, 456}.isoText()), "2024-123-456");
}

TEST(LocalDateTest, OrdersByYearThenMonthThenDay) {
    // The earlier date has the larger month and day, so this fails unless the year decides first.
    EXPECT_LT((LocalDate{2023, 12, 31}), (LocalDate{2024, 1, 1}));
    EXPECT_LT((LocalDate{2024, 1, 31}), (LocalDate{2024, 2, 1}));
    EXPECT_FALSE((LocalDate{2024, 1, 1}) < (LocalDate{2024, 1, 1}));
}

TEST(LocalDateTest, DecodingRequiresEveryField) {
    EXPECT_EQ(KeyedCoding::decode<LocalDate>(KeyedCoding::parse(R"({"year":2024,"month":2,"day":29})")),
              (LocalDate{2024, 2, 29}));
    EXPECT_THROW((void)KeyedCoding::decode<LocalDate>(KeyedCoding::parse(R"({"year":2024,"month":2})")),
                 DecodingError);
    // A fractional day is refused, not rounded or cut to 2.
    EXPECT_THROW(
        (void)KeyedCoding::decode<LocalDate>(KeyedCoding::parse(R"({"year":2024,"month":2,"day":2.5})")),
        DecodingError);
}
