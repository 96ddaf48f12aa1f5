#include "platform/OpenMP.h"

#include <omp.h>

namespace platform {
void limitOpenMPThreads() {
    // No active level: every parallel region, also one asking for a number of threads of its
    // own, runs on the thread that reaches it.
    omp_set_max_active_levels(0);
}
}  // namespace platform
