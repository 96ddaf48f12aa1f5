/*
 * Checks the map that links each run of omitted messages to the message shown after it, or to
 * "#end" when none follows.
 */
#include "messages/render/OmittedRuns.h"

#include <gtest/gtest.h>

#include "tests/messages/RecordPrinters.h"

namespace pelliton {
namespace {
using Segment = Excerpt::Segment;

TEST(ExcerptTest, MapsOmittedRunsToTheNextMessage) {
    Message a, b, c;
    a.id = "a";
    b.id = "b";
    c.id = "c";
    using Map = std::map<std::string, std::int64_t>;
    EXPECT_EQ(omittedBeforeMap({Segment::omitted(3), Segment::shown({a, b}), Segment::omitted(2)}),
              (Map{{"a", 3}, {"#end", 2}}));
    // An empty shown segment does not end a run: 2 + 1 gives 3 before "c".
    EXPECT_EQ(
        omittedBeforeMap({Segment::omitted(2), Segment::shown({}), Segment::omitted(1), Segment::shown({c})}),
        (Map{{"c", 3}}));
    // With nothing omitted there is no entry, not a zero.
    EXPECT_EQ(omittedBeforeMap({Segment::shown({a})}), Map{});
    EXPECT_EQ(omittedBeforeMap({}), Map{});
}
}  // namespace
}  // namespace pelliton
