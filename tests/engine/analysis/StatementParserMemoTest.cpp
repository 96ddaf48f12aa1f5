#include "engine/analysis/StatementParserMemo.h"

#include <cstddef>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace mirovan {
namespace {
TEST(StatementParserMemoTest, ComputesEachTextOnceAndEveryTextPastItsCapacity) {
    StatementParser::TextMemo<std::size_t> memo;
    std::size_t computed = 0;
    const auto length = [&computed](std::string_view text) {
        ++computed;
        return text.size();
    };
    EXPECT_EQ(memo.get("abc", length), 3U);
    EXPECT_EQ(memo.get("abc", length), 3U);
    EXPECT_EQ(memo.get("", length), 0U);
    EXPECT_EQ(computed, 2U);

    // Far more distinct texts than it keeps: every answer is still right, the kept ones are
    // not computed again, the others are.
    for (std::size_t index = 0; index < 10'000; ++index) {
        const std::string text(index % 50, 'x');
        ASSERT_EQ(memo.get(text + std::to_string(index), length), text.size() + std::to_string(index).size());
    }
    computed = 0;
    EXPECT_EQ(memo.get("abc", length), 3U);
    EXPECT_EQ(computed, 0U);
    EXPECT_EQ(memo.get("a fresh text", length), 12U);
    EXPECT_EQ(memo.get("a fresh text", length), 12U);
    EXPECT_EQ(computed, 2U);
}
}  // namespace
}  // namespace mirovan
