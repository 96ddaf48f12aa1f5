#include "messages/bundle/Excerpt.h"

#include <limits>

#include <gtest/gtest.h>

#include "messages/bundle/MessageFilter.h"
#include "messages/render/OmittedRuns.h"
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
    return Segment::shown(std::vector<Message>(all.begin() + first, all.begin() + last + 1));
}

TEST(ExcerptTest, BuildsWindowsAroundPickedMessages) {
    const auto m = tenMessages();
    const std::int64_t huge = std::numeric_limits<std::int64_t>::max();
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
        EXPECT_EQ(static_cast<std::int64_t>(excerpt.messages().size()) + excerpt.omittedCount(), 10);
    }
    EXPECT_TRUE(Excerpt::build(m, {"x"}, 1).pickedIDs.empty());
    EXPECT_EQ(Excerpt::build(m, {"m3", "x"}, 0).pickedIDs, (std::unordered_set<std::string>{"m3"}));
    EXPECT_TRUE(Excerpt::build({}, {"m1"}, 3).segments.empty());
}

TEST(ExcerptTest, MapsOmittedRunsToTheNextMessage) {
    Message a, b, c;
    a.id = "a";
    b.id = "b";
    c.id = "c";
    using Map = std::map<std::string, std::int64_t>;
    EXPECT_EQ(omittedBeforeMap({Segment::omitted(3), Segment::shown({a, b}), Segment::omitted(2)}),
              (Map{{"a", 3}, {"#end", 2}}));
    EXPECT_EQ(
        omittedBeforeMap({Segment::omitted(2), Segment::shown({}), Segment::omitted(1), Segment::shown({c})}),
        (Map{{"c", 3}}));
    EXPECT_EQ(omittedBeforeMap({Segment::shown({a})}), Map{});
    EXPECT_EQ(omittedBeforeMap({}), Map{});
}

Message from(std::string handle, std::string text = {}, bool isFromMe = false) {
    Message message;
    message.sender.handle = std::move(handle);
    message.text = std::move(text);
    message.isFromMe = isFromMe;
    return message;
}

TEST(MessageFilterTest, CoversWholeDaysInTheZone) {
    const TimeZone utc = TimeZone::utc();
    const Date day = 1000 * 86'400.0 + 3600;  // some hour of one UTC day
    const MessageFilter filter = MessageFilter::forDays(day, day, utc, {}, {}, false);
    Message message;
    const Date midnight = 1000 * 86'400.0;
    for (const auto& [date, inside] : std::vector<std::pair<Date, bool>>{{midnight - 0.001, false},
                                                                         {midnight, true},
                                                                         {midnight + 86'399.9, true},
                                                                         {midnight + 86'400, false}}) {
        message.date = date;
        EXPECT_EQ(filter.matches(message), inside) << date;
        EXPECT_EQ(filter.apply({message}).size(), inside ? 1U : 0U);
    }
    // A day of 23 hours at the spring change still counts whole.
    const TimeZone london("Europe/London");
    const Date changeDay = london.startOfDay(2024, 3, 31) + 7200;
    const MessageFilter spring = MessageFilter::forDays(changeDay, changeDay, london, {}, {}, false);
    EXPECT_EQ(*spring.endExclusive - *spring.start, 23 * 3600.0);
    EXPECT_EQ(MessageFilter::forDays({}, {}, utc, {}, {}, false), MessageFilter{});
}

TEST(MessageFilterTest, MatchesSendersByHandleIdentity) {
    MessageFilter filter{.senderHandles = std::vector<std::string>{"+44 7700 900123"}};
    EXPECT_TRUE(filter.matches(from("tel:+447700900123")));
    EXPECT_TRUE(filter.matches(from("07700900123")));
    EXPECT_FALSE(filter.matches(from("+447700900124")));
    EXPECT_FALSE(filter.matches(from("", "", true)));
    filter.includeFromMe = true;
    EXPECT_TRUE(filter.matches(from("", "", true)));
    filter.senderHandles = std::vector<std::string>{};
    EXPECT_FALSE(filter.matches(from("+447700900123")));
    EXPECT_TRUE(filter.matches(from("", "", true)));
}

TEST(MessageFilterTest, SearchesTextAndAttachmentNamesIgnoringCaseAccentsAndWidth) {
    Message withAttachment = from("a");
    withAttachment.attachments.push_back(Attachment(Attachment::Fields{.id = "1", .filename = "NAIVE.pdf"}));
    Message recovered = from("a");
    recovered.recoveredText = "naive";
    const std::tuple<std::string, Message, bool> cases[] = {
        {"naive", from("a", "So Naïve!"), true},
        {"naive", withAttachment, true},
        {"naive", recovered, false},
        {"ＮＡＩＶＥ", from("a", "naive"), true},
        {"   ", from("a", ""), true},
        {"naïve", from("a", "nave"), false},
    };
    for (const auto& [query, message, expected] : cases) {
        SCOPED_TRACE(query);
        EXPECT_EQ(MessageFilter{.searchText = query}.matches(message), expected);
    }
}
}  // namespace
}  // namespace pelliton
