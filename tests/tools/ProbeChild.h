#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tests {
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
    /// The wait status once the child has ended; `usage`, when given, receives what it used.
    int wait(rusage* usage = nullptr) {
        int status = 0;
        ::wait4(m_pid, &status, 0, usage);
        m_pid = -1;
        return status;
    }
    /// Everything the child wrote to standard output (read to its end).
    [[nodiscard]] std::string output() { return readToEnd(m_output); }
    /// Standard error: what `awaitError` read, then the rest to its end.
    [[nodiscard]] std::string rest() { return m_errorText + readToEnd(m_errors); }

private:
    static std::string readToEnd(FILE* stream) {
        std::string text;
        char buffer[4096];
        while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, stream)) text.append(buffer, got);
        return text;
    }

    pid_t m_pid = -1;
    FILE* m_output = nullptr;
    FILE* m_errors = nullptr;
    std::string m_errorText;
};
}  // namespace tests
