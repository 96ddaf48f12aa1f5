/*
 * Runs the verbs that read through the message library against a generated encrypted backup, and
 * checks the probe's JSON list printer. The fixture builds argument lists in layers: located()
 * adds where to look, unlocked() adds the password on top, and run() or failure() passes the
 * result to tests::runVerb and hands back the JSON or the kind of LibraryError. The same verb can
 * so be tried locked and unlocked. The printer tests use no fixture; they swap the buffer of
 * std::cout, which the whole process shares, and put it back afterwards.
 */
#include <atomic>
#include <cstddef>
#include <fstream>
#include <functional>
#include <iostream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "messages/library/LibraryError.h"
#include "messages/sources/SourceDiscovery.h"
#include "tests/messages/sources/SourceFixtures.h"
#include "tests/messages/support/FixtureGenerator.h"
#include "tests/tools/ProbeRun.h"

using namespace pelliton;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {
/// The generated encrypted backup as the only backup, beside a home without a Messages database.
class FacadeVerbsTest : public pelliton::testing::FakeHomeTest {
protected:
    // The base SetUp runs first, since the lines after it build on home() and folder(). No chat
    // database is made here, so the conversations these tests see come from the backup.
    void SetUp() override {
        FakeHomeTest::SetUp();
        fs::create_directories(home());
        pelliton::testing::writeFile(folder() / "password", "backup password 1\n");
        pelliton::testing::writeFile(folder() / "wrong", "not the password\n");
    }
    static fs::path backup() {
        return fixtures::generatedFixtures("source_fixtures.py") / "sources" / "encrypted";
    }
    // Entry IDs depend on the backup's path, so the tests compute the ID; a literal would break as
    // soon as the fixtures were generated in another place.
    static std::string entryID() { return SourceDiscovery::backupEntryID(backup().string()); }
    std::vector<std::string> located(std::vector<std::string> arguments) const {
        return tests::withLocation(std::move(arguments), home(), folder() / "none", backup());
    }
    // Builds on located() and adds one `--password ENTRY-ID=FILE` pair. The option names a file
    // that holds the password, not the password itself.
    std::vector<std::string> unlocked(std::vector<std::string> arguments) const {
        arguments = located(std::move(arguments));
        arguments.insert(arguments.end(), {"--password", entryID() + "=" + (folder() / "password").string()});
        return arguments;
    }
    // EXPECT_EQ does not leave the helper, so a nonzero status is recorded as a failure and the
    // output is still returned for the caller's own checks.
    static json run(const std::string& verb, const std::vector<std::string>& arguments) {
        const auto result = tests::runVerb(verb, arguments);
        EXPECT_EQ(result.status, 0);
        return result.output;
    }
    // Only a LibraryError is turned into its kind; an exception of another type passes through and
    // fails the test. If nothing is thrown, the failure is recorded and noAccess is returned, a
    // kind that no test here expects, so the caller's comparison fails too.
    static LibraryError::Case failure(const std::string& verb, const std::vector<std::string>& arguments) {
        try {
            (void)tests::runVerb(verb, arguments);
        } catch (const LibraryError& error) {
            return error.kind();
        }
        ADD_FAILURE() << verb << " did not fail";
        return LibraryError::Case::noAccess;
    }
    static std::vector<std::string> texts(const json& messages) {
        std::vector<std::string> texts;
        // A message without a `text` key becomes an empty string, so it keeps its place in the
        // list and shows up in the comparison.
        for (const auto& message : messages) texts.push_back(message.value("text", ""));
        return texts;
    }
};
}  // namespace

TEST_F(FacadeVerbsTest, LibraryListsTheBackupLockedUntilItsPasswordUnlocksIt) {
    const json locked = run("library", located({}));
    ASSERT_EQ(locked["sources"].size(), 1u);
    EXPECT_EQ(locked["sources"][0]["id"], entryID());
    EXPECT_EQ(locked["sources"][0]["isLocked"], true);
    // A locked backup is a normal state, not an error: it is listed as a source and yields no
    // conversations, while access stays granted and lastError stays null.
    EXPECT_EQ(locked["conversations"], json::array());
    EXPECT_EQ(locked["accessStatus"], "granted");
    EXPECT_EQ(locked["hasRefreshed"], true);
    EXPECT_EQ(locked["lastError"], nullptr);

    const json open = run("library", unlocked({}));
    EXPECT_EQ(open["sources"][0]["isLocked"], false);
    ASSERT_EQ(open["conversations"].size(), 1u);
    EXPECT_EQ(open["conversations"][0]["id"], "with:+12025550100");
    EXPECT_EQ(open["conversations"][0]["sourceIDs"], json::array({entryID()}));
    EXPECT_EQ(open["conversations"][0]["conversation"]["title"], "Ann Lee");
    EXPECT_EQ(open["warnings"], json::array());
}

TEST_F(FacadeVerbsTest, AFailedUnlockIsTheVerbsError) {
    // The entry ID is right and only the content of the file is wrong, which separates
    // wrongPassword from the sourceNotFound case below.
    auto wrong = located({});
    wrong.insert(wrong.end(), {"--password", entryID() + "=" + (folder() / "wrong").string()});
    EXPECT_EQ(failure("library", wrong), LibraryError::Case::wrongPassword);

    // The first password pair is the valid one, so the error comes from the second, whose ID
    // matches no source. An unknown ID is refused, not skipped.
    auto unknown = unlocked({});
    unknown.insert(unknown.end(), {"--password", "backup-000000000000=" + (folder() / "password").string()});
    EXPECT_EQ(failure("library", unknown), LibraryError::Case::sourceNotFound);
}

TEST_F(FacadeVerbsTest, ReadsMessagesEventsAndCallsOfAnUnlockedConversation) {
    const std::string conversation = "with:+12025550100";
    EXPECT_EQ(texts(run("messages", unlocked({conversation}))["messages"]),
              (std::vector<std::string>{"one", "two", "three"}));
    // The bounds are seconds on the same scale as the message dates: 15 to 25 leaves out `one`,
    // which is earlier, and `three`, which is later.
    EXPECT_EQ(texts(run("messages", unlocked({conversation, "--from", "15", "--to", "25"}))["messages"]),
              (std::vector<std::string>{"two"}));
    EXPECT_EQ(run("messages", unlocked({conversation, "--sources", entryID()}))["messages"].size(), 3u);
    // `mac` is the ID of this computer's own messages, which this home does not have. Naming a
    // source that is not there fails instead of giving an empty list.
    EXPECT_EQ(failure("messages", unlocked({conversation, "--sources", "mac"})),
              LibraryError::Case::sourceNotFound);
    EXPECT_EQ(failure("messages", unlocked({"with:nobody"})), LibraryError::Case::conversationNotFound);
    // Still locked: the conversation is not listed.
    EXPECT_EQ(failure("messages", located({conversation})), LibraryError::Case::conversationNotFound);

    EXPECT_EQ(run("events", unlocked({conversation}))["events"].size(), 2u);
    EXPECT_EQ(run("events", unlocked({conversation, "--from", "20"}))["events"].size(), 1u);

    const json calls = run("calls", unlocked({conversation}))["calls"];
    ASSERT_EQ(calls.size(), 1u);  // the other call in the history is with someone else
    EXPECT_EQ(calls[0]["duration"], 5);
    // The one call of this conversation lies after 50, so this upper bound gives an empty array
    // and no error.
    EXPECT_EQ(run("calls", unlocked({conversation, "--to", "50"}))["calls"], json::array());
}

TEST_F(FacadeVerbsTest, CopiesAnAttachmentOutOfTheBackup) {
    const json messages = run("messages", unlocked({"with:+12025550100"}))["messages"];
    const std::string attachmentID = messages[0]["attachments"][0]["id"];
    const fs::path destination = folder() / "copy.jpeg";
    EXPECT_EQ(run("attachment", unlocked({"with:+12025550100", attachmentID, "--to", destination.string()})),
              json({{"written", true}}));
    std::ifstream copied(destination, std::ios::binary);
    // The whole file is compared, byte for byte. The space after \xd9 in the literal matters:
    // without it the `e` of `end` would be read as a further hex digit of the escape.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copied), {}),
              std::string("\xff\xd8 jpeg bytes \xff\xd9 end"));

    // Only the attachment ID differs from the call that worked above, so the exception comes from
    // the lookup of an ID the conversation does not hold.
    EXPECT_THROW((void)tests::runVerb(
                     "attachment", unlocked({"with:+12025550100", "nothing", "--to", destination.string()})),
                 std::runtime_error);
}

TEST_F(FacadeVerbsTest, RefusesBadUsage) {
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"library", {"--backups", "x"}},                        // no --home
        {"messages", located({})},                              // no conversation
        {"messages", located({"c", "--sources", "a,,b"})},      // an empty entry ID
        {"events", located({"c", "--from", "yesterday"})},      // not seconds
        {"calls", located({"c", "--sources", "a"})},            // calls read every source
        {"attachment", located({"c", "a"})},                    // no destination
        {"library", located({"--password", "no-file-named"})},  // not ENTRY-ID=FILE
        {"library", located({"surplus"})},
    };
    for (const auto& [verb, arguments] : cases) {
        // front() needs at least one argument in each case; on an empty vector it would be
        // undefined behaviour.
        SCOPED_TRACE(verb + " " + arguments.front());
        EXPECT_THROW((void)tests::runVerb(verb, arguments), pelliton::Probe::UsageError);
    }
}

// Without --home the arguments are the call history file verb's.
TEST_F(FacadeVerbsTest, CallsWithoutAHomeReadsACallHistoryFile) {
    makeCallHistory(pelliton::testing::callHistorySchema);
    const json read = run("calls", {callHistory().string()});
    EXPECT_EQ(read["calls"], json::array());
    EXPECT_EQ(read["skippedRecords"], 0);
}

// The older verbs keep their output: a backup left locked is a problem of the index, and once its
// password unlocks it the conversation reads from it.
TEST_F(FacadeVerbsTest, IndexAndConversationReadThroughTheUnlockedBackup) {
    const json locked = run("index", located({}));
    EXPECT_EQ(locked["conversations"], json::array());
    ASSERT_EQ(locked["problems"].size(), 1u);
    EXPECT_EQ(locked["problems"][0]["case"], "passwordRequired");

    const json index = run("index", unlocked({}));
    EXPECT_EQ(index["problems"], json::array());
    ASSERT_EQ(index["conversations"].size(), 1u);
    EXPECT_EQ(index["conversations"][0]["id"], "with:+12025550100");

    // The lower bound treats messages and events differently: `one` is dropped, while the event
    // before 15 moves to earlierEvents, so the two events split one and one.
    const json read = run("conversation", unlocked({"with:+12025550100", "--calls", "--from", "15"}));
    EXPECT_EQ(texts(read["messages"]), (std::vector<std::string>{"two", "three"}));
    EXPECT_EQ(read["events"].size(), 1u);
    EXPECT_EQ(read["earlierEvents"].size(), 1u);
    EXPECT_EQ(read["calls"]["calls"].size(), 1u);
    EXPECT_EQ(read["calls"]["readableSources"], 1);
}

TEST_F(FacadeVerbsTest, AddsABackupFolderNamedInDecomposedFormAsItIsOnDisk) {
    // "José" written as e + U+0301: its composed form names no folder on Linux.
    const fs::path added = folder() / "Jose\xCC\x81";
    // Without the recursive option fs::copy would take only the files directly in the folder and
    // leave its subfolders out.
    fs::copy(fixtures::generatedFixtures("source_fixtures.py") / "sources" / "plain",
             added,
             fs::copy_options::recursive);
    const json listed = run("library",
                            {"--home",
                             home().string(),
                             "--backups",
                             (folder() / "none").string(),
                             "--add-backup-folder",
                             added.string()});

    // The strings are compared as bytes. Had the path been composed on the way, e + U+0301 would
    // have become the single character U+00E9 and the comparison would fail.
    EXPECT_EQ(listed["extraBackupFolders"], json::array({added.string()}));
    ASSERT_EQ(listed["sources"].size(), 1u);
    const json& source = listed["sources"][0];
    EXPECT_EQ(source["kind"]["folderURL"], added.string());
    EXPECT_FALSE(source.contains("unreadableReason"));
    EXPECT_FALSE(listed["conversations"].empty());
    for (const auto& entry : listed["sources"]) {
        EXPECT_TRUE(fs::is_directory(entry["kind"]["folderURL"].get<std::string>())) << entry;
    }
}

// Issue 61: a long list is written a run at a time on several threads, yet as the one object
// `print` writes: in order, every element once, keys sorted, bad UTF-8 replaced.
TEST(ProbePrintTest, PrintsAListRunByRunAsTheWholeObject) {
    // Indexes 0, 7, 14 and so on end in the byte FF, which is never valid UTF-8, so the
    // replacement is tried at the start of a list and inside it. Index 1 gives 1 % 7 = 1 and stays
    // valid.
    const auto element = [](std::size_t index) {
        return json{{"z", index}, {"text", "n\xC3\xA9 " + std::to_string(index) + (index % 7 ? "" : "\xFF")}};
    };
    // Collects what `write` sends to std::cout. The old buffer is put back once it returns, since
    // std::cout holds only a raw pointer to the local stream's buffer.
    const auto captured = [](const std::function<void()>& write) {
        std::ostringstream text;
        std::streambuf* previous = std::cout.rdbuf(text.rdbuf());
        write();
        std::cout.rdbuf(previous);
        return text.str();
    };
    // 0 gives an empty list and 1 a list without a comma, the two ends where separators and
    // brackets most easily go wrong.
    for (const std::size_t count : {0, 1, 256, 700}) {
        SCOPED_TRACE(count);
        json whole = json::array();
        for (std::size_t index = 0; index < count; ++index) whole.push_back(element(index));
        EXPECT_EQ(captured([&] { Probe::printArray("messages", count, element); }), captured([&] {
                      Probe::print({{"messages", whole}});
                  }));
    }
}

// Issue 61: part of a list is out before a later run fails. The list is left unclosed and its
// line ended, so the probe's error line follows on its own; output that cannot be written stops
// the runs at once instead of after the whole list is made.
TEST(ProbePrintTest, LeavesAListCutOffByAFailureUnclosed) {
    constexpr std::size_t count = 100'000;
    // Atomic because printArray calls `element` from several threads at once.
    std::atomic<std::size_t> made = 0;
    const auto element = [&made](std::size_t index) {
        ++made;
        if (index == 3000) throw std::runtime_error("no memory");
        return json{{"n", index}};
    };
    std::ostringstream text;
    std::streambuf* previous = std::cout.rdbuf(text.rdbuf());
    EXPECT_THROW(Probe::printArray("messages", count, element), std::runtime_error);
    std::cout.rdbuf(previous);
    const std::string written = text.str();
    EXPECT_TRUE(written.starts_with(R"({"messages":[{"n":0},{"n":1},)")) << written.substr(0, 40);
    // The output stops right after an element, whose closing brace is followed by the newline. A
    // closed list would end in "]}", which no element such as {"n":5} contains, so the search
    // below proves that the list stayed open.
    EXPECT_TRUE(written.ends_with("}\n")) << written.substr(written.size() - 20);
    EXPECT_EQ(written.find("]}"), std::string::npos);
    EXPECT_LT(made.load(), count);

    // A stream that takes nothing: the runs stop after the first write fails.
    struct Refusing : std::streambuf {
        // A stream buffer takes single characters through overflow and blocks through xsputn, so
        // both have to refuse; otherwise one kind of write would still appear to succeed.
        int_type overflow(int_type) override { return traits_type::eof(); }
        std::streamsize xsputn(const char*, std::streamsize) override { return 0; }
    } refusing;
    // The counter still holds the total of the first part and has to start again for the bound
    // below to mean anything.
    made = 0;
    previous = std::cout.rdbuf(&refusing);
    EXPECT_THROW(Probe::printArray("messages",
                                   count,
                                   [&made](std::size_t index) {
                                       ++made;
                                       return json{{"n", index}};
                                   }),
                 std::runtime_error);
    // `refusing` is a local object, so std::cout must let go of it before the test returns; later
    // output goes through the same stream.
    std::cout.rdbuf(previous);
    std::cout.clear();
    // The bound is 50,000 and not an exact number, because threads may already have made more
    // elements by the time the first write fails.
    EXPECT_LT(made.load(), count / 2);
}
