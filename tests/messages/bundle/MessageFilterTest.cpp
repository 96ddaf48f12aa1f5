/*
 * Checks which messages a filter lets through by day, by sender and by search text. Each test
 * builds a filter, changes one condition at a time and asks matches about small messages. The day
 * test also runs apply, which has to agree with matches.
 */
#include "messages/bundle/MessageFilter.h"

#include <tuple>

#include <gtest/gtest.h>

#include "tests/messages/RecordPrinters.h"

namespace pelliton {
namespace {
Message from(std::string handle, std::string text = {}, bool isFromMe = false) {
    Message message;
    message.sender.handle = std::move(handle);
    message.text = std::move(text);
    message.isFromMe = isFromMe;
    return message;
}

TEST(MessageFilterTest, CoversWholeDaysInTheZone) {
    const workbook::TimeZone utc = workbook::TimeZone::utc();
    const Date day = 1000 * 86'400.0 + 3600;  // some hour of one UTC day
    // The same instant serves as first and last day, and the filter still spans that whole day:
    // midnight is inside, the next midnight is outside.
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
    const workbook::TimeZone london("Europe/London");
    // Clocks in London go forward on this date, so adding a fixed 86,400 seconds to the start
    // would run an hour into the next day.
    const Date changeDay = london.startOfDay(2024, 3, 31) + 7200;
    const MessageFilter spring = MessageFilter::forDays(changeDay, changeDay, london, {}, {}, false);
    EXPECT_EQ(*spring.endExclusive - *spring.start, 23 * 3600.0);
    // With no days and no other conditions, the result equals a default filter.
    EXPECT_EQ(MessageFilter::forDays({}, {}, utc, {}, {}, false), MessageFilter{});
}

TEST(MessageFilterTest, MatchesSendersByHandleIdentity) {
    // Senders are compared as phone numbers, not as strings, so a "tel:" prefix or the national
    // form 07700 still matches.
    MessageFilter filter{.senderHandles = std::vector<std::string>{"+44 7700 900123"}};
    EXPECT_TRUE(filter.matches(from("tel:+447700900123")));
    EXPECT_TRUE(filter.matches(from("07700900123")));
    EXPECT_FALSE(filter.matches(from("+447700900124")));
    // Own messages are governed by includeFromMe and not by the sender list.
    EXPECT_FALSE(filter.matches(from("", "", true)));
    filter.includeFromMe = true;
    EXPECT_TRUE(filter.matches(from("", "", true)));
    // An empty list is not the same as an unset one: it admits no other sender, while own messages
    // still pass.
    filter.senderHandles = std::vector<std::string>{};
    EXPECT_FALSE(filter.matches(from("+447700900123")));
    EXPECT_TRUE(filter.matches(from("", "", true)));
}

TEST(MessageFilterTest, SearchesTextAndAttachmentNamesIgnoringCaseAccentsAndWidth) {
    Message withAttachment = from("a");
    withAttachment.attachments.push_back(Attachment(Attachment::Fields{.id = "1", .filename = "NAIVE.pdf"}));
    Message recovered = from("a");
    recovered.recoveredText = "naive";
    // Recovered text is not searched, so that case fails although the word is there. A blank query
    // sets no condition. Ignoring accents does not drop the letter: "naïve" needs an i, which
    // "nave" lacks.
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
