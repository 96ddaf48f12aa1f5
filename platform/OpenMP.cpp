#include "platform/OpenMP.h"

#include <cstdlib>
#include <string_view>

#include <unistd.h>

namespace platform {
void limitOpenMPThreads(char** argv) {
    const char* limit = std::getenv("OMP_THREAD_LIMIT");
    if (limit != nullptr && std::string_view(limit) == "1") return;
    if (setenv("OMP_THREAD_LIMIT", "1", 1) != 0) return;
    // The re-executed program finds the variable set and returns at once.
    execv("/proc/self/exe", argv);
}
}  // namespace platform
