/*
 * Checks who owns and who closes the sources held in a store. The store keeps one source for each
 * entry id, lists them in the order they were added, and closes a duplicate itself, while a
 * removed source is handed back open. The fixture opens real sources over a fake home, so closing
 * can be seen both in the source's state and in its copied folder on disk.
 */
#include "messages/sources/OpenSourceStore.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "messages/sources/SourceDiscovery.h"
#include "tests/messages/sources/SourceFixtures.h"

using namespace pelliton;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
namespace fs = std::filesystem;

namespace {
class OpenSourceStoreTest : public pelliton::testing::FakeHomeTest {
protected:
    // The base class prepares the fake home first; the chat database must exist before discovery
    // runs, or no source would be found.
    void SetUp() override {
        FakeHomeTest::SetUp();
        makeChatDB("");
        m_found = SourceDiscovery::discover({.homeDirectory = home(), .backupRoot = folder() / "none"});
        ASSERT_EQ(m_found.sources.size(), 1u);
    }
    /// A real source over the fake home, answering for `entryID`.
    std::shared_ptr<OpenSource> open(const std::string& entryID) {
        // Works on a copy, so one discovered source can be opened repeatedly under different ids.
        DiscoveredSource discovered = m_found.sources.at(0);
        discovered.entry.id = entryID;
        return SourceDiscovery::openMacSource(discovered, home());
    }
    // The source must have a temporary directory, since the result is dereferenced without a
    // check.
    static fs::path copyFolder(const std::shared_ptr<OpenSource>& source) {
        return *source->source().database().reader().tempDirectory();
    }

private:
    DiscoveryResult m_found;
};
}  // namespace

TEST_F(OpenSourceStoreTest, KeepsTheFirstSourceOfAnEntryAndClosesTheSecond) {
    OpenSourceStore store;
    const auto first = open("mac");
    const auto second = open("mac");
    // The path is taken while the source is open, because it is needed after closing to see that
    // the folder is gone.
    const fs::path secondCopy = copyFolder(second);
    EXPECT_EQ(store.add(first), first);
    EXPECT_EQ(store.add(second), first);
    EXPECT_TRUE(second->isClosed());
    EXPECT_FALSE(fs::exists(secondCopy));
    EXPECT_FALSE(first->isClosed());
    EXPECT_EQ(store.source("mac"), first);
    EXPECT_EQ(store.source("other"), nullptr);
}

TEST_F(OpenSourceStoreTest, ListsInTheOrderOfAddition) {
    OpenSourceStore store;
    const auto z = store.add(open("z"));
    const auto a = store.add(open("a"));
    const auto m = store.add(open("m"));
    EXPECT_THAT(store.allSources(), ElementsAre(z, a, m));
    EXPECT_EQ(store.remove("z"), z);
    EXPECT_EQ(store.remove("z"), nullptr);
    EXPECT_FALSE(z->isClosed());  // the caller retires it
    // A removed id may be added again, and then goes to the end instead of its former place.
    const auto again = store.add(open("z"));
    EXPECT_THAT(store.allSources(), ElementsAre(a, m, again));
}

TEST_F(OpenSourceStoreTest, ClosesEverySourceLeasedOrNot) {
    OpenSourceStore store;
    // Closing an empty store is allowed and leaves it usable.
    store.closeAll();
    const auto leased = store.add(open("a"));
    const auto idle = store.add(open("b"));
    // The lease is still held when the store closes, and it does not delay or prevent the closing.
    // It is released at the end, on a source already closed.
    ASSERT_TRUE(leased->acquireLease());
    store.closeAll();
    EXPECT_TRUE(leased->isClosed());
    EXPECT_TRUE(idle->isClosed());
    EXPECT_THAT(store.allSources(), IsEmpty());
    leased->releaseLease();
}
