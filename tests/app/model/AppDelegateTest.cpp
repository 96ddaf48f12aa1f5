/*
 * Checks how opened paths and reopen requests reach their handlers. Paths that arrive before a
 * handler is installed wait in a pending list, and a flush hands them over together. Once a
 * handler is there, a delivery goes straight to it and leaves the list empty.
 */
#include "app/model/AppDelegate.h"

#include <gtest/gtest.h>

namespace mirovan {
namespace {
using Paths = std::vector<std::filesystem::path>;

TEST(AppDelegateTest, HoldsEarlyRequestsAndFlushesThemInOneCallInArrivalOrder) {
    AppDelegate delegate;
    delegate.deliverOpenedURLs({"/a/1.csv", "/a/2.pdf"});
    delegate.deliverOpenedURLs({"/b/3.csv"});
    std::vector<Paths> calls;
    delegate.setOpenHandler([&](Paths paths) { calls.push_back(std::move(paths)); });
    // Installing the handler delivers nothing by itself; the held paths need the flush below.
    EXPECT_TRUE(calls.empty());

    delegate.flushPendingURLs();
    EXPECT_EQ(calls, (std::vector<Paths>{{"/a/1.csv", "/a/2.pdf", "/b/3.csv"}}));
    EXPECT_TRUE(delegate.pendingURLs().empty());
    // The list is empty now, so a second flush must not call the handler with an empty vector.
    delegate.flushPendingURLs();
    EXPECT_EQ(calls.size(), 1u);
}

TEST(AppDelegateTest, FlushWithoutHandlerKeepsTheList) {
    AppDelegate delegate;
    delegate.deliverOpenedURLs({"/a.csv"});
    delegate.flushPendingURLs();
    EXPECT_EQ(delegate.pendingURLs(), Paths{"/a.csv"});
}

TEST(AppDelegateTest, InstalledHandlerTakesEveryLaterRequestAtOnce) {
    AppDelegate delegate;
    std::vector<Paths> calls;
    delegate.setOpenHandler([&](Paths paths) { calls.push_back(std::move(paths)); });
    delegate.deliverOpenedURLs({"/x.csv", "/y.csv"});
    EXPECT_EQ(calls, (std::vector<Paths>{{"/x.csv", "/y.csv"}}));
    EXPECT_TRUE(delegate.pendingURLs().empty());
}

TEST(AppDelegateTest, ReopenCallsTheHandlerOnlyWithoutVisibleWindows) {
    AppDelegate delegate;
    EXPECT_TRUE(delegate.handleReopen(false));  // no handler yet: nothing happens
    int reopened = 0;
    delegate.setReopenHandler([&] { ++reopened; });
    // With a visible window the handler is left alone, yet the return value is still true.
    EXPECT_TRUE(delegate.handleReopen(true));
    EXPECT_EQ(reopened, 0);
    EXPECT_TRUE(delegate.handleReopen(false));
    EXPECT_EQ(reopened, 1);
}

TEST(AppDelegateTest, InstancesShareNothing) {
    AppDelegate first;
    AppDelegate second;
    first.deliverOpenedURLs({"/a.csv"});
    // The pending list belongs to each object, so a static or global list would fail here.
    EXPECT_TRUE(second.pendingURLs().empty());
}
}  // namespace
}  // namespace mirovan
