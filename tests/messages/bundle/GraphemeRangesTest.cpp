/*
 * Checks that spans of text, counted in UTF-16 units, are widened until they cut no user-visible
 * character in half. One test lists chosen edge cases; the other sweeps many spans over a
 * difficult text and works out the expected answer from the boundary list. The sweep therefore
 * depends on the boundary list being right, which the first test checks on a short text.
 */
#include "messages/bundle/GraphemeRanges.h"

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "tests/messages/bundle/SpanPrinters.h"

namespace pelliton {
namespace {
using Spans = std::vector<TextSpan>;

TEST(GraphemeRangesTest, WidensClampsAndMerges) {
    const std::tuple<Spans, std::string, Spans> cases[] = {
        {{{1, 1}}, "e\u0301x", {{0, 2}}},
        {{{1, 1}}, "🇬🇧", {{0, 4}}},
        {{{0, 2}, {2, 3}}, "0123456789", {{0, 5}}},
        {{{5, 20}}, "0123456789", {{5, 5}}},
        {{{-3, 2}}, "0123456789", {}},
        {{{-3, 5}}, "ab", {{0, 2}}},
        {{{4, 0}}, "0123456789", {}},
        {{{7, 1}, {1, 2}, {2, 2}}, "0123456789", {{1, 3}, {7, 1}}},
        {{{INT64_MAX, INT64_MAX}, {INT64_MIN, 2}}, "ab", {}},
        {{{0, 1}}, "", {}},
    };
    for (const auto& [spans, text, expected] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(GraphemeRanges::widen(spans, text), expected);
    }
    EXPECT_EQ(GraphemeRanges::boundaries(std::string_view("ae\u0301😀")),
              (std::vector<std::int64_t>{0, 1, 3, 5}));
}

TEST(GraphemeRangesTest, WidensEverySpanToTheNearestClusterBoundaries) {
    // Flags, a ZWJ sequence, a letter with two marks, CR LF, Hangul jamo and a lone surrogate
    // written as UTF-8: every span must land on the boundaries the cluster list gives.
    const std::string text =
        "a🇬🇧🇫🇷b👨‍👩‍👧e\u0301\u0308\r\n\u1100\u1161\u11A8z\xED\xA0\x80😀";
    // The list holds both 0 and the text's end, so the last entry is the length in UTF-16 units.
    const std::vector<std::int64_t> cuts = GraphemeRanges::boundaries(text);
    const std::int64_t length = cuts.back();
    for (std::int64_t location = -2; location <= length + 1; ++location) {
        for (std::int64_t spanLength = 0; spanLength <= 5; ++spanLength) {
            const std::int64_t lower = std::clamp<std::int64_t>(location, 0, length);
            const std::int64_t upper = std::min(location + spanLength, length);
            Spans expected;
            if (location + spanLength >= 0 && lower < upper) {
                // Takes the last cut at or before the start and the first cut at or after the end.
                // For {2, 1} inside the first flag, the cuts 1 and 5 give {1, 4}.
                const std::int64_t start = *(std::upper_bound(cuts.begin(), cuts.end(), lower) - 1);
                const std::int64_t stop = *std::lower_bound(cuts.begin(), cuts.end(), upper);
                expected.push_back({start, stop - start});
            }
            ASSERT_EQ(GraphemeRanges::widen({{location, spanLength}}, text), expected)
                << location << ", " << spanLength;
        }
    }
}
}  // namespace
}  // namespace pelliton
