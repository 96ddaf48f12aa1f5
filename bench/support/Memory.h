#pragma once

#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>

#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace bench {
/// Peak resident size, in KiB, of a child process that runs `work` once.
inline long peakResidentKiB(const std::function<void()>& work) {
    const pid_t child = ::fork();
    if (child == 0) {
        work();
        ::_exit(0);
    }
    int status = 0;
    struct rusage usage {};
    if (::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::abort();
    }
    return usage.ru_maxrss;
}

/// The named size, in KiB, from this process's /proc status ("VmRSS", "VmHWM").
inline long statusKiB(const std::string& name) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with(name + ":")) return std::stol(line.substr(name.size() + 1));
    }
    return 0;
}

/// How far, in KiB, the resident size of a child process that runs `work` once rises above
/// its size at the start. The child first returns the free memory it inherits and resets its
/// peak, so neither what the parent once used nor what it left free counts.
inline long addedResidentKiB(const std::function<void()>& work) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) std::abort();
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        ::malloc_trim(0);
        std::ofstream("/proc/self/clear_refs") << "5";
        const long start = statusKiB("VmRSS");
        work();
        const long added = statusKiB("VmHWM") - start;
        if (::write(pipeEnds[1], &added, sizeof added) != sizeof added) ::_exit(1);
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    long added = 0;
    const bool read = ::read(pipeEnds[0], &added, sizeof added) == sizeof added;
    ::close(pipeEnds[0]);
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !read || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::abort();
    }
    return added;
}
}  // namespace bench
