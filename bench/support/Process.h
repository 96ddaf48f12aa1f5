#pragma once

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace bench {
/// What one run of a program cost, read from the kernel's account of the finished process.
struct ProcessRun {
    double wallSeconds = 0;
    double processorSeconds = 0;  // user and system time of all its threads
    long peakKiB = 0;             // its largest resident size
    int exitStatus = -1;
};

/// Where a process may run: every core this one may, or the first of them alone.
enum class Cores { all, one };

/// Runs `arguments` (the program's path first) to its end with standard output and error
/// going nowhere; aborts when it cannot be started or is killed.
inline ProcessRun runProcess(const std::vector<std::string>& arguments, Cores cores = Cores::all) {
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
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = std::chrono::steady_clock::now();
    pid_t child = 0;
    const int spawned = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (cores == Cores::one && ::sched_setaffinity(0, sizeof own, &own) != 0) std::abort();
    if (spawned != 0) std::abort();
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
}  // namespace bench
