/*
 * Checks that subscribers receive the incoming value while get() still returns the previous one,
 * and that an unsubscribed callback hears nothing further.
 */
#include "messages/library/Published.h"

#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace pelliton;
using ::testing::ElementsAre;

TEST(PublishedTest, TellsSubscribersBeforeStoringEvenAnEqualValue) {
    Published<int> value(1);
    std::vector<std::string> told;
    const auto id = value.subscribe(
        [&](int next) { told.push_back(std::to_string(next) + " over " + std::to_string(value.get())); });
    value.set(2);
    value.set(2);
    // modify notifies with the changed value: 3, while get() still gives 2.
    value.modify([](int& current) { current += 1; });
    value.unsubscribe(id);
    value.set(9);
    EXPECT_THAT(told, ElementsAre("2 over 1", "2 over 2", "3 over 2"));
    EXPECT_EQ(value.get(), 9);
}
