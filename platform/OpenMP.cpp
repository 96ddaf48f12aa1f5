#include "platform/OpenMP.h"

#include <omp.h>

#include "platform/Fatal.h"
#include "platform/SharedLibrary.h"

namespace platform {
void limitOpenMPThreads() {
    // The runtime is looked up, not linked: only Tesseract, itself loaded on first use, needs it,
    // and this opens the copy Tesseract loaded (or the one it will load).
    static const auto setMaxActiveLevels = [] {
        decltype(&omp_set_max_active_levels) function = nullptr;
        const auto library = SharedLibrary::open(MIROVAN_OPENMP_LIBRARY);
        if (!library || !library->find(function, "omp_set_max_active_levels"))
            fatal("the OpenMP runtime " MIROVAN_OPENMP_LIBRARY " could not be loaded");
        return function;
    }();
    // No active level: every parallel region, also one asking for a number of threads of its
    // own, runs on the thread that reaches it.
    setMaxActiveLevels(0);
}
}  // namespace platform
