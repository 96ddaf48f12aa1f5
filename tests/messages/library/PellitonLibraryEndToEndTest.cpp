#include "messages/library/PellitonLibrary.h"

#include <map>
#include <mutex>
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

// An encrypted member that went stale cannot be reopened without its password: its entry is
// locked again, and the read ends with passwordRequired only after the later member, this
// computer's stale source, was reopened.
TEST_F(PellitonLibraryEndToEndTest, AStaleEncryptedMemberIsLockedAfterTheOtherMembersAreReopened) {
    makeChatDB(pelliton::testing::threeMessages);
    const fs::path encrypted = fixtures::generatedFixtures("source_fixtures.py") / "sources" / "encrypted";
    const std::string backupID = SourceDiscovery::backupEntryID(encrypted.string());
    std::mutex mutex;
    std::map<std::string, std::shared_ptr<OpenSource>> opened;
    auto services = PellitonLibrary::Services::standard();
    services.openMacSource = [&](const DiscoveredSource& discovered, const fs::path& home) {
        auto source = SourceDiscovery::openMacSource(discovered, home);
        const std::lock_guard lock(mutex);
        opened["mac"] = source;
        return source;
    };
    services.openBackupSource = [&](const DiscoveredSource& discovered,
                                    const BackupSummary& summary,
                                    std::optional<std::string_view>
                                        password) {
        auto source = SourceDiscovery::openBackupSource(discovered, summary, password);
        const std::lock_guard lock(mutex);
        opened[discovered.entry.id] = source;
        return source;
    };
    services.buildIndex = [&backupID](const std::vector<std::shared_ptr<OpenSource>>&) {
        ConversationIndex index;
        index.conversations.push_back({.id = "both"});
        index.members["both"] = {{backupID, "ONE"}, {"mac", "ONE"}};
        return index;
    };
    QueuedExecutor executor;
    platform::ThreadPool pool(2);
    const auto library = PellitonLibrary::create(
        LibraryLocations{
            .homeDirectory = home(), .backupRoot = folder() / "none", .extraBackupFolders = {encrypted}},
        executor,
        pool,
        services);
    bool refreshed = false;
    library->refresh([&] { refreshed = true; });
    executor.runUntil([&] { return refreshed; });
    std::optional<std::exception_ptr> unlocked;
    library->unlock(backupID, "backup password 1", [&](std::exception_ptr error) { unlocked = error; });
    executor.runUntil([&] { return unlocked.has_value(); });
    ASSERT_FALSE(*unlocked);
    ASSERT_EQ(library->sources().get().size(), 2u);
    ASSERT_FALSE(library->sources().get()[1].isLocked);

    const auto staleMac = opened.at("mac");
    staleMac->close();
    opened.at(backupID)->close();
    std::optional<Outcome<std::vector<Message>>> read;
    library->messages("both", std::nullopt, std::nullopt, {}, [&](Outcome<std::vector<Message>> outcome) {
        read = std::move(outcome);
    });
    executor.runUntil([&] { return read.has_value(); });

    try {
        (void)read->take();
        FAIL() << "read";
    } catch (const LibraryError& error) {
        EXPECT_EQ(error.kind(), LibraryError::Case::passwordRequired);
    }
    EXPECT_TRUE(library->sources().get()[1].isLocked);
    EXPECT_NE(opened.at("mac"), staleMac);
    EXPECT_FALSE(opened.at("mac")->isClosed());
    EXPECT_EQ(library->orderedOpenSources().size(), 1u);
}
