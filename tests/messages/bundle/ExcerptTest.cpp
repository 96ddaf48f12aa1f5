/*
 * Checks how a conversation is cut down to the picked messages and some context around them. The
 * result is a run of segments, each either shown messages or a count of those left out, and the
 * expected lists are written against ten numbered messages.
 */
#include "messages/bundle/Excerpt.h"

#include <limits>

#include <gtest/gtest.h>

#include "tests/messages/RecordPrinters.h"

namespace pelliton {
namespace {
using Segment = Excerpt::Segment;

std::vector<Message> tenMessages() {
    std::vector<Message> messages;
    for (int index = 0; index < 10; ++index) {
        Message message;
        message.id = "m" + std::to_string(index);
        message.date = index;
        messages.push_back(message);
    }
    return messages;
}

Segment shown(const std::vector<Message>& all, std::size_t first, std::size_t last) {
    // `last` is included, hence the + 1 for the end iterator.
    return Segment::shown(std::vector<Message>(all.begin() + first, all.begin() + last + 1));
}

TEST(ExcerptTest, BuildsWindowsAroundPickedMessages) {
    const auto m = tenMessages();
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
    // With "m2", "m5" and a context of 1, the windows 1 to 3 and 4 to 6 touch and merge into one
    // segment. Negative contexts count as 0. The two extreme values would overflow if they were
    // added to an index or negated unchecked.
    const std::tuple<std::unordered_set<std::string>, std::int64_t, std::vector<Segment>> cases[] = {
        {{"m2", "m5"}, 1, {Segment::omitted(1), shown(m, 1, 6), Segment::omitted(3)}},
        {{"m0", "m9"}, 2, {shown(m, 0, 2), Segment::omitted(4), shown(m, 7, 9)}},
        {{"m2", "m5"},
         -3,
         {Segment::omitted(2), shown(m, 2, 2), Segment::omitted(2), shown(m, 5, 5), Segment::omitted(4)}},
        {{"m4"}, huge, {shown(m, 0, 9)}},
        {{"m0"}, std::numeric_limits<std::int64_t>::min(), {shown(m, 0, 0), Segment::omitted(9)}},
        {{"x", "y"}, 1, {Segment::omitted(10)}},
    };
    for (const auto& [picked, context, expected] : cases) {
        SCOPED_TRACE(context);
        const Excerpt excerpt = Excerpt::build(m, picked, context);
        EXPECT_EQ(excerpt.segments, expected);
        // Shown and omitted messages must add up to ten, so none is lost or counted twice where
        // windows meet.
        EXPECT_EQ(static_cast<std::int64_t>(excerpt.messages().size()) + excerpt.omittedCount(), 10);
    }
    EXPECT_TRUE(Excerpt::build(m, {"x"}, 1).pickedIDs.empty());
    EXPECT_EQ(Excerpt::build(m, {"m3", "x"}, 0).pickedIDs, (std::unordered_set<std::string>{"m3"}));
    // No messages give no segments, not an omitted count of zero.
    EXPECT_TRUE(Excerpt::build({}, {"m1"}, 3).segments.empty());
}

}  // namespace
}  // namespace pelliton
