/*
 * Checks that export dates are cut to the whole second and written in a given zone, and that an
 * export's zone line names the offsets that occur in it. The expected texts are exact, so a new
 * pattern or wording has to be changed here too.
 */
#include "messages/render/RenderFormatters.h"

#include <cmath>
#include <limits>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace pelliton {
namespace {
// 2024-03-09 14:05:07 UTC, in seconds since 2001.
constexpr Date march9 = 731'685'907;

TEST(WholeSecondDateFormatterTest, CutsDatesDownToTheWholeSecond) {
    const auto formatter = makeExportDateFormatter("yyyy-MM-dd HH:mm:ss", workbook::TimeZone::utc());
    EXPECT_EQ(formatter.string(march9 + 0.9), "2024-03-09 14:05:07");
    // The cut goes down, not towards zero: -0.1 becomes -1, the last second of 2000, where
    // dropping the fraction would give 0 and the year 2001.
    EXPECT_EQ(formatter.string(-0.1), "2000-12-31 23:59:59");
    EXPECT_EQ(formatter.string(-1.0), "2000-12-31 23:59:59");
    EXPECT_EQ(formatter.string(std::numeric_limits<double>::quiet_NaN()), "");
    EXPECT_EQ(formatter.string(std::numeric_limits<double>::infinity()), "");
    // Far outside any calendar: some text, and no failure.
    (void)formatter.string(1e300);
    (void)formatter.string(-1e300);
}

TEST(WholeSecondDateFormatterTest, FormatsOnManyThreadsAtOnce) {
    const auto formatter = makeExportDateFormatter("yyyy-MM-dd HH:mm:ss", workbook::TimeZone::utc());
    std::vector<std::jthread> threads;
    std::vector<int> wrong(4, 0);
    for (std::size_t index = 0; index < wrong.size(); ++index) {
        // The index is captured by value because the loop changes it while threads run. The
        // threads write to separate elements, so the counts need no lock.
        threads.emplace_back([&, index] {
            for (int round = 0; round < 200; ++round)
                wrong[index] += formatter.string(march9) != "2024-03-09 14:05:07";
        });
    }
    // Destroying a jthread joins it, so the counts are read after the last write.
    threads.clear();
    EXPECT_EQ(wrong, std::vector<int>(4, 0));
}

TEST(RenderFormattersTest, UsesTheFourPatternsInTheExportZone) {
    const RenderFormatters formatters(workbook::TimeZone("America/New_York"));
    // New York is still on winter time that day, five hours behind UTC: 14:05:07 becomes 09:05:07.
    EXPECT_EQ(formatters.timestamp.string(march9), "Sat 9 Mar 2024, 09:05:07 EST");
    EXPECT_EQ(formatters.day.string(march9), "Saturday 9 March 2024");
    EXPECT_EQ(formatters.date.string(march9), "9 Mar 2024");
    EXPECT_EQ(formatters.month.string(march9), "March 2024");
    EXPECT_EQ(formatters.timeZone.identifier(), "America/New_York");
}

TEST(RenderFormattersTest, DescribesTheZoneWithItsOffsets) {
    EXPECT_EQ(timeZoneLine({0, 3600}, workbook::TimeZone("Europe/London")),
              "Europe/London (UTC+00:00 and UTC+01:00 occur in this export; each time shows its own zone)");
    EXPECT_EQ(timeZoneLine({19'800}, workbook::TimeZone("Asia/Kolkata")), "Asia/Kolkata (UTC+05:30)");
    // Offsets are in seconds: -12600 is minus three and a half hours, written -03:30 with the sign
    // in front of both parts.
    EXPECT_EQ(timeZoneLine({-12'600, 0, 3600}, workbook::TimeZone("UTC")),
              "UTC (UTC-03:30, UTC+00:00 and UTC+01:00 occur in this export; each time shows its own zone)");
    EXPECT_EQ(timeZoneLine({}, workbook::TimeZone("Europe/Paris")), "Europe/Paris");
}
}  // namespace
}  // namespace pelliton
