#include "messages/library/PellitonLibrary.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "messages/library/MainExecutor.h"
#include "platform/ThreadPool.h"
#include "tests/messages/sources/SourceFixtures.h"
#include "tests/messages/support/FixtureGenerator.h"

using namespace pelliton;
namespace fs = std::filesystem;

namespace {
class PellitonLibraryEndToEndTest : public pelliton::testing::FakeHomeTest {};
}  // namespace

// The standard services read real opened sources: this computer's database and a backup
// holding the same conversation come back as one conversation, merged.
TEST_F(PellitonLibraryEndToEndTest, ListsAndReadsAConversationSharedByTwoSources) {
    makeChatDB(pelliton::testing::chatSharedWithPlainBackup);
    QueuedExecutor executor;
    platform::ThreadPool pool(2);
    const auto library = PellitonLibrary::create(
        LibraryLocations{
            .homeDirectory = home(),
            .backupRoot = folder() / "none",
            .extraBackupFolders = {fixtures::generatedFixtures("source_fixtures.py") / "sources" / "plain"}},
        executor,
        pool);
    bool refreshed = false;
    library->refresh([&] { refreshed = true; });
    executor.runUntil([&] { return refreshed && !library->isLoading().get(); });

    const auto& conversations = library->conversations().get();
    ASSERT_EQ(conversations.size(), 1u);
    const LibraryConversation& shared = conversations.front();
    ASSERT_EQ(shared.sourceIDs.size(), 2u);
    EXPECT_EQ(shared.sourceIDs[0], "mac");
    EXPECT_TRUE(shared.sourceIDs[1].starts_with("backup-"));

    std::optional<Outcome<std::vector<Message>>> read;
    library->messages(shared.id, std::nullopt, std::nullopt, {}, [&](Outcome<std::vector<Message>> outcome) {
        read = std::move(outcome);
    });
    executor.runUntil([&] { return read.has_value(); });
    std::vector<std::string> texts;
    for (const auto& message : read->take()) texts.push_back(message.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"one", "two", "three", "only here"}));
}
