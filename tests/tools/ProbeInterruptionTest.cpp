// pelliton-probe as a user runs it, in a child process that is interrupted or killed mid-export.
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/messages/sources/SourceFixtures.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;

/// A conversation long enough that drawing its PDF takes a while: the export can be stopped in it.
constexpr std::string_view longConversation = R"(
    WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000)
    INSERT INTO message (ROWID, guid, text, date, is_from_me, item_type, group_action_type, handle_id,
        other_handle)
        SELECT i, 'G' || i, 'Message ' || i || ': a line or two of ordinary text to lay out on the page.',
            i * 60000000000, i % 2, 0, 0, 1, 0 FROM n;
    INSERT INTO chat_message_join SELECT 1, ROWID FROM message;)";

/// The probe run as a child with its standard output and error on pipes.
class ProbeChild {
public:
    explicit ProbeChild(const std::vector<std::string>& arguments) {
        int output[2];
        int errors[2];
        EXPECT_EQ(::pipe2(output, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(errors, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, errors[1], STDERR_FILENO);
        std::vector<std::string> words{PELLITON_PROBE};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        EXPECT_EQ(::posix_spawn(&m_pid, PELLITON_PROBE, &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(output[1]);
        ::close(errors[1]);
        m_output = ::fdopen(output[0], "r");
        m_errors = ::fdopen(errors[0], "r");
    }
    ~ProbeChild() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            (void)wait();
        }
        std::fclose(m_output);
        std::fclose(m_errors);
    }
    ProbeChild(const ProbeChild&) = delete;
    ProbeChild& operator=(const ProbeChild&) = delete;

    /// Reads standard error up to and including the first line holding `text`; false at its end.
    bool awaitError(std::string_view text) {
        char* line = nullptr;
        std::size_t size = 0;
        bool found = false;
        while (!found && ::getline(&line, &size, m_errors) >= 0) {
            m_errorText += line;
            found = std::string_view(line).find(text) != std::string_view::npos;
        }
        std::free(line);
        return found;
    }
    void signal(int number) const { ::kill(m_pid, number); }
    /// The wait status once the child has ended.
    int wait() {
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        return status;
    }
    [[nodiscard]] std::string rest() {
        std::string text;
        char buffer[4096];
        while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, m_errors))
            text.append(buffer, got);
        return m_errorText + text;
    }

private:
    pid_t m_pid = -1;
    FILE* m_output = nullptr;
    FILE* m_errors = nullptr;
    std::string m_errorText;
};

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
