#pragma once

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace bench {
/// What one run of a program cost, read from the kernel's account of the finished process.
struct ProcessRun {
    double wallSeconds = 0;
    double processorSeconds = 0;  // user and system time of all its threads
    long peakKiB = 0;             // its largest resident size
    int exitStatus = -1;
};

/// What a program printed: its standard output whole, and each line of its standard error with
/// the seconds since its start at which the line arrived.
struct ProcessOutput {
    std::string standardOutput{};
    std::vector<std::pair<double, std::string>> errorLines{};
};

/// Where a process may run: every core this one may, or the first of them alone.
enum class Cores { all, one };

namespace detail {
inline ProcessRun waitFor(pid_t child, std::chrono::steady_clock::time_point start) {
    int status = 0;
    rusage usage{};
    if (wait4(child, &status, 0, &usage) != child || !WIFEXITED(status)) std::abort();
    const auto seconds = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_usec) * 1e-6;
    };
    return ProcessRun{
        .wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
        .processorSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime),
        .peakKiB = usage.ru_maxrss,
        .exitStatus = WEXITSTATUS(status)};
}

/// Brings this process's peak resident size down to what it holds now. The kernel starts a child's
/// peak at the peak of the memory it ran in before its program started, this process's: without
/// this, a benchmark that once held a lot (writing its fixtures) would see that as every child's.
inline void resetOwnPeak() {
    ::malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
}

inline pid_t spawn(const std::vector<std::string>& arguments, posix_spawn_file_actions_t& actions,
                   Cores cores = Cores::all) {
    resetOwnPeak();
    // A new process takes the cores of the thread that starts it.
    cpu_set_t own;
    CPU_ZERO(&own);
    if (::sched_getaffinity(0, sizeof own, &own) != 0) std::abort();
    if (cores == Cores::one) {
        cpu_set_t first;
        CPU_ZERO(&first);
        for (int core = 0; core < CPU_SETSIZE; ++core) {
            if (CPU_ISSET(core, &own)) {
                CPU_SET(core, &first);
                break;
            }
        }
        if (::sched_setaffinity(0, sizeof first, &first) != 0) std::abort();
    }
    std::vector<char*> argv;
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (cores == Cores::one && ::sched_setaffinity(0, sizeof own, &own) != 0) std::abort();
    if (spawned != 0) std::abort();
    return child;
}
}  // namespace detail

/// Runs `arguments` (the program's path first) to its end with standard output and error
/// going nowhere; aborts when it cannot be started or is killed.
inline ProcessRun runProcess(const std::vector<std::string>& arguments, Cores cores = Cores::all) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    return detail::waitFor(detail::spawn(arguments, actions, cores), start);
}

/// As `runProcess`, keeping what the program prints in `output`.
inline ProcessRun runProcess(const std::vector<std::string>& arguments, ProcessOutput& output) {
    int outputPipe[2];
    int errorPipe[2];
    if (::pipe2(outputPipe, O_CLOEXEC) != 0 || ::pipe2(errorPipe, O_CLOEXEC) != 0) std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outputPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errorPipe[1], 2);
    const auto start = std::chrono::steady_clock::now();
    const pid_t child = detail::spawn(arguments, actions);
    ::close(outputPipe[1]);
    ::close(errorPipe[1]);
    std::string pending;
    pollfd ends[2] = {{outputPipe[0], POLLIN, 0}, {errorPipe[0], POLLIN, 0}};
    char buffer[65536];
    for (int open = 2; open > 0;) {
        if (::poll(ends, 2, -1) < 0) continue;
        for (pollfd& end : ends) {
            if (end.fd < 0 || end.revents == 0) continue;
            const ssize_t count = ::read(end.fd, buffer, sizeof buffer);
            if (count <= 0) {
                ::close(end.fd);
                end.fd = -1;
                --open;
                continue;
            }
            if (end.fd == outputPipe[0]) {
                output.standardOutput.append(buffer, static_cast<std::size_t>(count));
                continue;
            }
            const double at = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            pending.append(buffer, static_cast<std::size_t>(count));
            for (auto lineEnd = pending.find('\n'); lineEnd != std::string::npos;
                 lineEnd = pending.find('\n')) {
                output.errorLines.emplace_back(at, pending.substr(0, lineEnd));
                pending.erase(0, lineEnd + 1);
            }
        }
    }
    return detail::waitFor(child, start);
}
}  // namespace bench
