/*
 * Checks the `discover`, `source` and `library` verbs on a fake home, from a readable chat
 * database to an unreadable one, an encrypted backup, and user folders that are unsuitable for
 * private work files. Most tests go through run(), which adds the home and an unused backups
 * folder and expects status 0; the backup test calls tests::runVerb itself, as it needs other
 * locations. The last test also depends on process-wide state: environment variables and the
 * session of TemporaryStorage, which it ends before each case and once more at the end.
 */
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "messages/database/TemporaryStorage.h"
#include "messages/library/LibraryError.h"
#include "messages/sources/SourceDiscovery.h"
#include "tests/messages/sources/SourceFixtures.h"
#include "tests/messages/support/FixtureGenerator.h"
#include "tests/support/ScopedEnvironment.h"
#include "tests/tools/ProbeRun.h"

using namespace pelliton;
using nlohmann::json;
using tests::ScopedEnvironment;
namespace fs = std::filesystem;

namespace {
class LibraryVerbsTest : public pelliton::testing::FakeHomeTest {
protected:
    // Takes the arguments by value, because it appends the location options to its own copy; what
    // the caller gave stays in front.
    json run(const std::string& verb, std::vector<std::string> arguments) const {
        arguments.insert(arguments.end(),
                         {"--home", home().string(), "--backups", (folder() / "none").string()});
        const auto result = tests::runVerb(verb, arguments);
        EXPECT_EQ(result.status, 0);
        return result.output;
    }
};
}  // namespace

TEST_F(LibraryVerbsTest, DiscoversAndOpensThisComputersSource) {
    makeChatDB(pelliton::testing::threeMessages);
    const json found = run("discover", {});
    ASSERT_EQ(found["sources"].size(), 1u);
    EXPECT_EQ(found["sources"][0]["entry"]["id"], "mac");
    EXPECT_EQ(found["sources"][0]["entry"]["kind"]["databaseURL"], chatDB().string());
    EXPECT_EQ(found["accessDenied"], false);
    EXPECT_EQ(found["problems"], json::array());

    const json opened = run("source", {"mac", "--chat", "ONE", "--calls", "--fingerprints"});
    EXPECT_EQ(opened["entryID"], "mac");
    EXPECT_EQ(opened["conversations"].size(), 1u);
    ASSERT_EQ(opened["chat"]["messages"].size(), 3u);
    EXPECT_EQ(opened["chat"]["messages"][0]["id"], "mac:1");
    EXPECT_EQ(opened["calls"]["calls"], json::array());
    EXPECT_EQ(opened["fingerprints"][0]["fileName"], "chat.db");
}

TEST_F(LibraryVerbsTest, ReportsAnUnreadableSourceAsALibraryError) {
    // Creates a folder at the path of the database file, so the source is found but cannot be a
    // regular file.
    fs::create_directories(chatDB());
    // `discover` reports the unreadable source as data and still succeeds, while `source` below,
    // which has to open it, throws.
    EXPECT_EQ(run("discover", {})["sources"][0]["unreadable"],
              json::parse(R"({"case": "messagesUnreadable", "detail": "chat.db is not a regular file",
                  "message": "The messages on this computer could not be read. Their database is damaged or is not a Messages database. Copy the Messages folder to this computer again, or read the messages from a backup of the phone."})"));
    try {
        (void)run("source", {"mac"});
        FAIL() << "opened";
    } catch (const LibraryError&) {
        // std::current_exception() gives the error only while it is being handled, so errorObject
        // has to be called inside the catch block.
        EXPECT_EQ(pelliton::Probe::errorObject(std::current_exception())["error"]["case"],
                  "messagesUnreadable");
    }
}

TEST_F(LibraryVerbsTest, OpensAnEncryptedBackupWithItsPasswordFile) {
    const fs::path root = fixtures::generatedFixtures("source_fixtures.py") / "sources";
    pelliton::testing::writeFile(folder() / "password", "backup password 1\n");
    // The ID is computed from the same path string that discovery builds below `root`; it has to
    // match for the verb to find the entry.
    const std::string entry = SourceDiscovery::backupEntryID((root / "encrypted").string());
    const auto result = tests::runVerb("source",
                                       {entry,
                                        "--home",
                                        home().string(),
                                        "--backups",
                                        root.string(),
                                        "--password-file",
                                        (folder() / "password").string(),
                                        "--calls"});
    ASSERT_EQ(result.status, 0);
    EXPECT_EQ(result.output["entryID"], entry);
    EXPECT_EQ(result.output["conversations"][0]["title"], "Ann Lee");
    EXPECT_EQ(result.output["calls"]["calls"].size(), 2u);
    const auto found = tests::runVerb("discover", {"--home", home().string(), "--backups", root.string()});
    EXPECT_EQ(found.output["sources"].size(), 8u);
}

// Issue 71: without $XDG_RUNTIME_DIR a home reached through a link or a cache of mode 0775 stopped
// every read with "Try again in a moment"; where no private folder can be had at all, the source
// says which folder was refused and why (and, issue 79, the headline that there is none).
TEST_F(LibraryVerbsTest, ReadsWhereverTheHomeFolderLivesOrSaysWhatToMend) {
    makeChatDB(pelliton::testing::threeMessages);
    const fs::path users = folder() / "users";
    fs::create_directories(users / "real-ann");
    fs::create_directory_symlink(users / "real-ann", users / "ann");
    fs::create_directories(users / "bo" / ".cache");
    // The mode is set with chmod because the process's umask would take bits away from a mode
    // given at creation. 0775 lets the group write, yet this cache is expected to be accepted;
    // 0777 lets every account write and is refused.
    ASSERT_EQ(::chmod((users / "bo" / ".cache").c_str(), 0775), 0);
    fs::create_directories(users / "cy" / ".cache");
    ASSERT_EQ(::chmod((users / "cy" / ".cache").c_str(), 0777), 0);
    fs::create_directory(folder() / "open-tmp");
    ASSERT_EQ(::chmod((folder() / "open-tmp").c_str(), 0777), 0);
    const std::string cyCache = (users / "cy" / ".cache").string();
    // The expected text names both refused folders, first the cache and then the temporary folder,
    // but asks the user to mend only the cache.
    const std::string sentence = "Pelliton has no private folder to work in: " + cyCache +
                                 " can be changed by every account, and " + (folder() / "open-tmp").string() +
                                 " is not a safe temporary folder. Make " + cyCache +
                                 " a folder of your own that no other account can change, then try again.";
    // Both variables are unset so that neither can supply a folder of its own; the choice then
    // rests on HOME and TMPDIR, which the loop sets.
    const ScopedEnvironment noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    const ScopedEnvironment noCache("XDG_CACHE_HOME", std::nullopt);
    // A case without a sentence must read the messages; a case with one must fail with exactly
    // that sentence.
    const std::tuple<std::string, fs::path, std::optional<std::string>> cases[] = {
        {"a home reached through a link", users / "ann", std::nullopt},
        {"a cache of mode 0775", users / "bo", std::nullopt},
        {"no safe folder anywhere", users / "cy", sentence},
    };
    for (const auto& [name, homeFolder, reason] : cases) {
        SCOPED_TRACE(name);
        TemporaryStorage::endSession();  // each case starts as a new run would
        // HOME decides only where private work files may go. The messages come from the `--home`
        // that run() passes, so the same database is read in each case.
        const ScopedEnvironment userHome("HOME", homeFolder.string());
        const ScopedEnvironment temporary("TMPDIR", (folder() / "open-tmp").string());
        const json listed = run("library", {});
        EXPECT_EQ(listed["conversations"].size(), reason ? 0u : 1u);
        // The default of value() covers the cases that work, where the key is missing, so both
        // outcomes compare as plain strings.
        EXPECT_EQ(listed["sources"][0].value("unreadableReason", ""), reason.value_or(""));
        // The headline differs from the source's reason: it names no folder and points to the
        // source list, where the full sentence stands.
        EXPECT_EQ(
            listed["lastError"].is_null() ? "" : listed["lastError"]["message"].get<std::string>(),
            reason ? "The messages on this computer could not be read. Pelliton has no private folder to "
                     "work in. Make the folder named in the source list a folder of your own, then try again."
                   : "");
    }
    // Ends the last case's session too, so that a later test in this process does not go on with
    // storage chosen under these variables.
    TemporaryStorage::endSession();
}
