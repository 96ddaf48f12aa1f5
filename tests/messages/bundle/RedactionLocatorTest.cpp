/*
 * Checks where a search word is found within one message: its text, recovered text, earlier
 * versions and reactions. The single test gives each place the word and compares the matches with
 * the counts.
 */
#include "messages/bundle/RedactionLocator.h"

#include <gtest/gtest.h>

#include "tests/messages/RecordPrinters.h"

namespace pelliton {
namespace {
using Ranges = std::vector<HalfOpenRange>;

Message message(std::string id, std::string text) {
    Message result;
    result.id = id;
    result.evidenceID = "guid:" + id;
    result.text = std::move(text);
    return result;
}

TEST(RedactionLocatorTest, FindsTermsInEveryPlaceAndCountsTextAndVersions) {
    // The ranges are half-open (start, end), so "pin pin" gives {0, 3} and {4, 7}. The word occurs
    // five times here but the two counts add up to four, so not every place is counted.
    Message m = message("m", "pin 1");
    m.recoveredText = "old pin";
    m.previousVersions = {MessageVersion{.date = {}, .text = "pin pin"}};
    m.reactions = {"Liked “pin”"};
    const auto matches = RedactionLocator::locate("PIN", m);
    ASSERT_EQ(matches.size(), 4U);
    EXPECT_EQ(matches[1].place, (RedactionLocator::Place{RedactionLocator::Place::Kind::recoveredText, 0}));
    EXPECT_EQ(matches[2].ranges, (Ranges{{0, 3}, {4, 7}}));
    EXPECT_EQ(RedactionLocator::matchCounts({"pin"}, m), (std::pair<std::int64_t, std::int64_t>(2, 2)));
    EXPECT_TRUE(RedactionLocator::locate(std::vector<std::string>{" "}, m).empty());
}
}  // namespace
}  // namespace pelliton
