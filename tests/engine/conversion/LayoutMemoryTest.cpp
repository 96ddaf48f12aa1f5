/*
 * Checks how remembered column layouts are kept in a JSON file: loading, saving, replacing,
 * forgetting and recovering from files that are empty, damaged or unreadable. Each fixture test
 * works in its own temporary folder and looks at both sides, the memory object through its methods
 * and the file through its raw text or parsed JSON. A second memory on the same path is the usual
 * proof that something reached the disk. The last test checks the default location and has to
 * restore an environment variable shared by the whole process.
 */
#include "engine/conversion/LayoutMemory.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "platform/Files.h"

namespace mirovan {
namespace {
namespace fs = std::filesystem;
using ::testing::StartsWith;

// Binary mode keeps the bytes as they are, which the exact comparisons need. A missing file gives
// an empty string, which the JSON parser then rejects with an exception.
std::string readText(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(stream), {}};
}

void writeText(const fs::path& path, std::string_view text) { platform::writeFileAtomically(path, text); }

// Sets only the roles and the key; the other fields keep their defaults, so two calls with equal
// arguments compare equal.
LayoutMapping layout(std::string fingerprint,
                     std::vector<ColumnRole> roles = {ColumnRole::date, ColumnRole::amount}) {
    LayoutMapping mapping;
    mapping.roles = std::move(roles);
    mapping.fingerprint = std::move(fingerprint);
    return mapping;
}

class LayoutMemoryTest : public ::testing::Test {
protected:
    void SetUp() override { m_folder = platform::createPrivateTemporaryFolder("layout-memory-test"); }
    void TearDown() override { fs::remove_all(m_folder); }

    // SetUp does not create the "Mirovan" folder, so a first save has to create it. Tests that
    // plant a file go through writeFile, which makes the folder first.
    fs::path file() const { return m_folder / "Mirovan" / "layouts.json"; }
    fs::path setAsideCopy() const { return m_folder / "Mirovan" / "layouts.json.bak"; }
    void writeFile(std::string_view text) const {
        fs::create_directories(file().parent_path());
        writeText(file(), text);
    }

    fs::path m_folder;
};

// A missing file is a normal start, not an error, and merely loading must not report one.
TEST_F(LayoutMemoryTest, StartsEmptyWithoutFileAndCreatesItOnFirstSave) {
    LayoutMemory memory(file());
    EXPECT_TRUE(memory.all().empty());
    EXPECT_FALSE(memory.lastError().has_value());

    EXPECT_TRUE(memory.remember(layout("bank@date|amount#2")));
    const auto saved = nlohmann::json::parse(readText(file()));
    EXPECT_EQ(saved.at("version"), 1);
    ASSERT_EQ(saved.at("layouts").size(), 1u);
    EXPECT_EQ(saved.at("layouts").at("bank@date|amount#2").at("roles"), nlohmann::json({"date", "amount"}));
    EXPECT_THAT(readText(file()), StartsWith("{\n  \"layouts\""));  // pretty-printed, sorted keys
}

TEST_F(LayoutMemoryTest, ReadsSavedLayoutsInANewMemory) {
    // The first memory is a temporary that is gone after this line, so whatever the second one
    // finds must have come from the file.
    LayoutMemory(file()).remember(layout("b", {ColumnRole::date, ColumnRole::debit, ColumnRole::credit}));
    LayoutMemory memory(file());
    const auto found = memory.mapping("b");
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ(*found, layout("b", {ColumnRole::date, ColumnRole::debit, ColumnRole::credit}));
    EXPECT_FALSE(memory.mapping("missing").has_value());
}

// An empty file holds nothing worth keeping, so no copy is set aside and no error is reported.
TEST_F(LayoutMemoryTest, TreatsAnEmptyFileAsMissing) {
    writeFile("");
    LayoutMemory memory(file());
    EXPECT_TRUE(memory.all().empty());
    EXPECT_FALSE(memory.lastError().has_value());
    EXPECT_FALSE(fs::exists(setAsideCopy()));
}

TEST_F(LayoutMemoryTest, SetsAnUndecodableFileAside) {
    // Only the first text is broken JSON. The others parse but have the wrong shape, and one bad
    // mapping is enough to reject the whole file.
    const char* unreadable[] = {
        "{not json",
        R"({"layouts":{}})",                                        // no version
        R"({"layouts":{},"version":"1"})",                          // version not an integer
        R"({"layouts":{"k":{"roles":["sideways"]}},"version":1})",  // a mapping that does not decode
        R"([1,2])",
    };
    for (const char* text : unreadable) {
        SCOPED_TRACE(text);
        writeFile(text);
        // An earlier copy is planted in each round to show that the newly rejected text replaces
        // it.
        writeText(setAsideCopy(), "older copy");
        LayoutMemory memory(file());
        EXPECT_TRUE(memory.all().empty());
        EXPECT_THAT(memory.lastError().value_or(""),
                    StartsWith("Saved layouts could not be read and were set aside: "));
        EXPECT_EQ(readText(setAsideCopy()), text);
        EXPECT_EQ(readText(file()), text);  // left in place until the next save

        // A successful save overwrites the rejected file with just the new layout and clears the
        // error.
        EXPECT_TRUE(memory.remember(layout("k")));
        EXPECT_EQ(nlohmann::json::parse(readText(file())).at("layouts").size(), 1u);
        EXPECT_FALSE(memory.lastError().has_value());
    }
}

TEST_F(LayoutMemoryTest, RemovesItsOwnStaleTemporaryFilesWhenLoading) {
    const fs::path folder = file().parent_path();
    fs::create_directories(folder);
    writeText(file(), R"({"layouts": {}, "version": 1})");
    const auto anHourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    const fs::path stale = folder / ".layouts.json.tmp-0123456789ab";
    const fs::path fresh = folder / ".layouts.json.tmp-ba9876543210";  // perhaps a save running elsewhere
    const fs::path foreign = folder / ".notes.json.tmp-0123456789ab";
    const fs::path staleFolder = folder / ".layouts.json.tmp-folder";
    for (const fs::path& path : {stale, fresh, foreign}) writeText(path, "{");
    fs::create_directory(staleFolder);
    // Times are set back after all the writing, since a write would make a file recent again.
    // "fresh" is left out and keeps its current time.
    for (const fs::path& path : {stale, foreign, staleFolder}) fs::last_write_time(path, anHourAgo);

    LayoutMemory memory(file());
    EXPECT_TRUE(memory.all().empty());
    // Only this one meets every condition: it has this file's own temporary prefix, is old and is
    // a regular file. The other three each fail exactly one of them, by age, name or kind.
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(fresh));
    EXPECT_TRUE(fs::exists(foreign));
    EXPECT_TRUE(fs::exists(staleFolder));
    EXPECT_TRUE(fs::exists(file()));
}

// Any integer version is accepted, here 7, whereas the string "1" gets a file set aside. Saving
// writes the file anew, so the unknown "extra" key does not survive.
TEST_F(LayoutMemoryTest, IgnoresTheVersionValueAndWritesOne) {
    writeFile(
        R"({"layouts":{"k":{"roles":["date"],"dateOrder":"dmy","numberStyle":{"decimalSeparator":"."},"invertSign":false,"fingerprint":"k"}},"version":7,"extra":true})");
    LayoutMemory memory(file());
    ASSERT_EQ(memory.all().size(), 1u) << memory.lastError().value_or("");
    memory.forgetAll();
    const auto saved = nlohmann::json::parse(readText(file()));
    EXPECT_EQ(saved.at("version"), 1);
    EXPECT_TRUE(saved.at("layouts").empty());
    EXPECT_FALSE(saved.contains("extra"));
}

// A layout is refused if its key is empty or says "noheader", with or without a bank in front. A
// refusal leaves no trace in memory or on disk.
TEST_F(LayoutMemoryTest, RefusesMappingsWithoutAUsableKey) {
    LayoutMemory memory(file());
    EXPECT_FALSE(memory.remember(layout("")));
    EXPECT_FALSE(memory.remember(layout("noheader#3")));
    EXPECT_FALSE(memory.remember(layout("bank@noheader#3")));
    EXPECT_FALSE(fs::exists(file()));
    EXPECT_TRUE(memory.all().empty());
}

TEST_F(LayoutMemoryTest, ReplacesAndForgetsEntries) {
    LayoutMemory memory(file());
    ASSERT_TRUE(memory.remember(layout("k", {ColumnRole::date})));
    ASSERT_TRUE(memory.remember(layout("k", {ColumnRole::amount})));
    EXPECT_EQ(memory.mapping("k")->roles, std::vector{ColumnRole::amount});
    EXPECT_EQ(nlohmann::json::parse(readText(file())).at("layouts").at("k").at("roles"),
              nlohmann::json({"amount"}));

    // With the file gone, any write would show up as a new file. That is how the test sees that
    // forgetting an unknown key saves nothing.
    fs::remove(file());
    memory.forget("not stored");
    EXPECT_FALSE(fs::exists(file()));  // nothing removed, nothing written

    // The entry is still held in memory, so this removal is a real change and writes the file
    // again, now with no layouts.
    memory.forget("k");
    EXPECT_TRUE(nlohmann::json::parse(readText(file())).at("layouts").empty());
}

TEST_F(LayoutMemoryTest, KeepsTheChangeInMemoryWhenTheFileCannotBeWritten) {
    // A regular file stands where the parent folder should be, so the folder cannot be created and
    // the save fails.
    writeText(m_folder / "blocker", "a file where the folder should be");
    LayoutMemory memory(m_folder / "blocker" / "layouts.json");
    EXPECT_FALSE(memory.remember(layout("k")));
    EXPECT_THAT(memory.lastError().value_or(""), StartsWith("Saved layouts could not be written: "));
    EXPECT_TRUE(memory.mapping("k").has_value());

    fs::remove(m_folder / "blocker");
    // Saving "j" writes the whole memory, so "k" from the failed save reaches the disk as well and
    // the count is two.
    EXPECT_TRUE(memory.remember(layout("j")));
    EXPECT_FALSE(memory.lastError().has_value());
    EXPECT_EQ(nlohmann::json::parse(readText(m_folder / "blocker" / "layouts.json")).at("layouts").size(),
              2u);
}

// A file that could not be read at all may hold good layouts: it is neither set aside nor
// overwritten, and the next operation reads it again.
TEST_F(LayoutMemoryTest, RefusesToSaveAfterAReadFailureAndRetriesLater) {
    fs::create_directories(file());  // a folder where the file should be cannot be read
    LayoutMemory memory(file());
    EXPECT_TRUE(memory.all().empty());
    EXPECT_THAT(memory.lastError().value_or(""), StartsWith("Saved layouts could not be read: "));
    EXPECT_FALSE(memory.remember(layout("k")));
    EXPECT_FALSE(fs::exists(setAsideCopy()));
    EXPECT_TRUE(fs::is_directory(file()));

    // The folder is empty, so a plain remove is enough. Another memory then saves a good file at
    // the same path.
    fs::remove(file());
    LayoutMemory(file()).remember(layout("saved"));
    // The older memory finds an entry it never loaded, which shows that it read the file again
    // after the failure. The save that follows keeps that entry beside its own.
    EXPECT_TRUE(memory.mapping("saved").has_value());
    EXPECT_TRUE(memory.remember(layout("k")));
    EXPECT_EQ(memory.all().size(), 2u);
}

// Four threads save 25 distinct keys each, from "k0_0" to "k3_24", and read each one back at once.
// Saves that overwrote each other would leave fewer than 100 in the file.
TEST_F(LayoutMemoryTest, SerialisesConcurrentUse) {
    LayoutMemory memory(file());
    std::vector<std::jthread> threads;
    for (int thread = 0; thread < 4; ++thread) {
        // The thread number is captured by value because the loop variable changes while the
        // threads run.
        threads.emplace_back([&memory, thread] {
            for (int index = 0; index < 25; ++index) {
                const std::string key = "k" + std::to_string(thread) + "_" + std::to_string(index);
                EXPECT_TRUE(memory.remember(layout(key)));
                EXPECT_TRUE(memory.mapping(key).has_value());
            }
        });
    }
    // Destroying a jthread joins it, so all saves are finished before the file is counted through
    // a new memory.
    threads.clear();
    EXPECT_EQ(LayoutMemory(file()).all().size(), 100u);
}

TEST(LayoutMemoryLocationTest, LivesUnderTheDataHome) {
    const char* saved = std::getenv("XDG_DATA_HOME");
    // Copied before setenv, which may invalidate the pointer from getenv. Afterwards the pointer
    // serves only to tell an unset variable from an empty one.
    const std::string previous = saved ? saved : "";
    setenv("XDG_DATA_HOME", "/data/home", 1);
    // An EXPECT does not leave the function, so the variable is restored even when the comparison
    // fails.
    EXPECT_EQ(LayoutMemory::defaultFileURL(), fs::path("/data/home/Mirovan/layouts.json"));
    if (saved) {
        setenv("XDG_DATA_HOME", previous.c_str(), 1);
    } else {
        unsetenv("XDG_DATA_HOME");
    }
}
}  // namespace
}  // namespace mirovan
