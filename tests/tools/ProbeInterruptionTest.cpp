// pelliton-probe as a user runs it, in a child process that is interrupted or killed mid-export.
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <sys/wait.h>

#include "tests/messages/sources/SourceFixtures.h"
#include "tests/tools/ProbeChild.h"

namespace {
namespace fs = std::filesystem;
using tests::ProbeChild;

/// A conversation long enough that drawing its PDF takes a while: the export can be stopped in it.
constexpr std::string_view longConversation = R"(
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)
    INSERT INTO message (ROWID, guid, text, date, is_from_me, item_type, group_action_type, handle_id,
        other_handle)
        SELECT i, 'G' || i, 'Message ' || i || ': a line or two of ordinary text to lay out on the page.',
            i * 60000000000, i % 2, 0, 0, 1, 0 FROM n;
    INSERT INTO chat_message_join SELECT 1, ROWID FROM message;)";

class ProbeInterruptionTest : public pelliton::testing::FakeHomeTest {
protected:
    void SetUp() override {
        FakeHomeTest::SetUp();
        makeChatDB(longConversation);
        std::ofstream(folder() / "request.json") << R"({"options": {"batesStart": 1, "includeCoverPage": true,
            "includeVerificationPage": true, "timeZone": {"identifier": "UTC"}}})";
    }
    [[nodiscard]] fs::path out() const { return folder() / "out"; }
    [[nodiscard]] std::vector<std::string> exportArguments() const {
        return {"export",
                "with:+12025550100",
                "--to",
                out().string(),
                "--home",
                home().string(),
                "--backups",
                (folder() / "none").string(),
                "--request",
                (folder() / "request.json").string(),
                "--progress"};
    }
    /// The session folders in the library's temporary root (the children share our private base).
    [[nodiscard]] std::vector<fs::path> sessions() const {
        std::vector<fs::path> found;
        std::error_code missing;
        for (const auto& entry : fs::directory_iterator(folder() / "Pelliton", missing)) {
            if (entry.is_directory()) found.push_back(entry.path());
        }
        return found;
    }
};
}  // namespace

TEST_F(ProbeInterruptionTest, ProgressSaysEachStepAndThenEachHundredthOnce) {
    // The PDF reports every page; a line for each cost its drawing thread a write and a wake.
    ProbeChild probe(exportArguments());
    std::istringstream lines(probe.rest());
    const int status = probe.wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    std::pair<std::string, int> last{"", -1};  // step, hundredth
    std::map<std::string, int> linesOfStep;
    for (std::string line; std::getline(lines, line);) {
        if (!line.starts_with("{")) continue;  // the sanitizers' own report, in their build
        const auto report = nlohmann::json::parse(line);
        const auto step = report.at("step").get<std::string>();
        const int hundredth = static_cast<int>(std::floor(report.at("fraction").get<double>() * 100));
        EXPECT_NE(last, std::pair(step, hundredth)) << line;
        last = {step, hundredth};
        ++linesOfStep[step];
    }
    EXPECT_GT(linesOfStep["Creating the PDF"], 1);
    for (const auto& [step, count] : linesOfStep) EXPECT_LE(count, 101) << step;
}

TEST_F(ProbeInterruptionTest, CtrlCDuringAnExportLeavesNoExportFolderAndNoSession) {
    ProbeChild probe(exportArguments());
    ASSERT_TRUE(probe.awaitError("Creating the PDF")) << probe.rest();
    probe.signal(SIGINT);
    const int status = probe.wait();

    ASSERT_TRUE(WIFEXITED(status)) << probe.rest();
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGINT);
    EXPECT_TRUE(fs::is_empty(out())) << fs::directory_iterator(out())->path();
    EXPECT_TRUE(sessions().empty());
}

TEST_F(ProbeInterruptionTest, WhatAKilledExportLeftIsGoneByTheNextStart) {
    ProbeChild probe(exportArguments());
    ASSERT_TRUE(probe.awaitError("Creating the PDF")) << probe.rest();
    probe.signal(SIGKILL);
    ASSERT_TRUE(WIFSIGNALED(probe.wait()));
    // The killed run's session still holds its private copy of the database.
    const std::vector<fs::path> left = sessions();
    ASSERT_EQ(left.size(), 1u);
    bool holdsCopy = false;
    for (const auto& entry : fs::recursive_directory_iterator(left.front())) {
        holdsCopy = holdsCopy || entry.path().filename() == "chat.db";
    }
    EXPECT_TRUE(holdsCopy);

    // Any later run clears it, even one that reads nothing, and leaves no session of its own.
    fs::create_directory(folder() / "empty-home");
    ProbeChild next(
        {"library", "--home", (folder() / "empty-home").string(), "--backups", (folder() / "none").string()});
    ASSERT_TRUE(WIFEXITED(next.wait()));
    EXPECT_TRUE(sessions().empty());
}

TEST_F(ProbeInterruptionTest, AKilledExportLeavesNoBundleUnderItsNameAndTheNextCleansUp) {
    // Issue 60: a killed export left the bundle's folder under its name, with its attachments
    // and a cut-off PDF, and the next export went to "… (2)". Killed while it copies, as the
    // PDF starts and half-way through it, an export leaves only its hidden building folder, and
    // each later export removes what the killed one left.
    for (const std::string_view moment : {"Copying attachments", "Creating the PDF", "\"fraction\":0.6"}) {
        SCOPED_TRACE(moment);
        ProbeChild probe(exportArguments());
        ASSERT_TRUE(probe.awaitError(moment)) << probe.rest();
        probe.signal(SIGKILL);
        ASSERT_TRUE(WIFSIGNALED(probe.wait()));
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(out()))
            left.push_back(entry.path().filename().string());
        ASSERT_EQ(left.size(), 1u);
        EXPECT_TRUE(left[0].starts_with(".pelliton-export-")) << left[0];
    }

    std::vector<std::string> quiet = exportArguments();
    quiet.pop_back();  // no progress: nobody reads it
    ProbeChild next(quiet);
    const int status = next.wait();
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << next.rest();
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(out())) left.push_back(entry.path().filename().string());
    ASSERT_EQ(left.size(), 1u);
    EXPECT_FALSE(left[0].starts_with(".")) << left[0];
    EXPECT_FALSE(left[0].ends_with(" (2)")) << left[0];
}
