/*
 * Checks page numbers written behind a prefix, and the label a page gets from its index and the
 * export options, past the 64-bit range too.
 */
#include "messages/render/BatesLabels.h"

#include <limits>

#include <gtest/gtest.h>

namespace pelliton {
namespace {
TEST(BatesLabelsTest, FormatsExactNumbersPaddedToSixCharacters) {
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    const std::int64_t min = std::numeric_limits<std::int64_t>::min();
    const std::tuple<__int128, std::string> cases[] = {
        {1, "ABC000001"},
        {0, "ABC000000"},
        {1'000'000, "ABC1000000"},
        {-1, "ABC-00001"},
        {-123456, "ABC-123456"},
        {static_cast<__int128>(max) + 5, "ABC9223372036854775812"},
        {static_cast<__int128>(min) - 1, "ABC-9223372036854775809"},
    };
    for (const auto& [number, expected] : cases) EXPECT_EQ(formatBatesNumber("ABC", number), expected);
}

TEST(BatesLabelsTest, LabelsPagesFromTheStartNumber) {
    ExhibitOptions options;
    options.batesStart = std::numeric_limits<std::int64_t>::max();
    // The index counts from zero and is added without 64-bit overflow: 9223372036854775807 + 5
    // ends in 812. Whitespace around the prefix is trimmed, and a prefix that is blank after that
    // gives no label.
    EXPECT_EQ(batesLabel(5, " ABC\t", options), "ABC9223372036854775812");
    EXPECT_EQ(batesLabel(0, "  ", options), std::nullopt);
    EXPECT_EQ(batesLabel(0, std::nullopt, options), std::nullopt);
    options.batesStart = 7;
    EXPECT_EQ(batesLabel(2, "P-", options), "P-000009");
}
}  // namespace
}  // namespace pelliton
