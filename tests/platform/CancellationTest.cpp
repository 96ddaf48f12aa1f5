/*
 * Checks that cancellation follows the innermost TaskScope of the current thread. A scope makes
 * its stop token the current one, and its end brings back the one before, or none.
 */
#include "platform/Cancellation.h"

#include <thread>

#include <gtest/gtest.h>

using namespace platform;

TEST(CancellationTest, ThrowsOnlyInsideAScopeWhoseStopWasRequested) {
    EXPECT_FALSE(isCancelled());
    EXPECT_NO_THROW(checkCancellation());
    std::stop_source source;
    {
        const TaskScope scope(source.get_token());
        EXPECT_NO_THROW(checkCancellation());
        source.request_stop();
        EXPECT_TRUE(isCancelled());
        EXPECT_THROW(checkCancellation(), Cancelled);
    }
    // The source is still stopped here, so only the end of the scope can explain the change.
    EXPECT_FALSE(isCancelled());
}

TEST(CancellationTest, NestedScopesRestoreTheOuterToken) {
    std::stop_source outer;
    std::stop_source inner;
    const TaskScope outerScope(outer.get_token());
    outer.request_stop();
    {
        const TaskScope innerScope(inner.get_token());
        EXPECT_FALSE(isCancelled());
    }
    EXPECT_TRUE(isCancelled());
}

TEST(CancellationTest, EachThreadHasItsOwnTask) {
    std::stop_source source;
    source.request_stop();
    const TaskScope scope(source.get_token());
    // Starts as true so that the check fails unless the thread really ran and stored false.
    bool otherThreadCancelled = true;
    std::jthread([&] { otherThreadCancelled = isCancelled(); }).join();
    EXPECT_FALSE(otherThreadCancelled);
    EXPECT_TRUE(isCancelled());
}
