#include "platform/OpenMP.h"

#include <utility>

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

namespace {
/// The sections of the innermost parallel sections region on this thread.
struct Sections {
    unsigned next = 1;
    unsigned count = 0;
};
thread_local Sections sections;
}  // namespace

extern "C" {
void GOMP_parallel(void (*function)(void*), void* data, unsigned, unsigned) { function(data); }

void GOMP_parallel_sections(void (*function)(void*), void* data, unsigned, unsigned count, unsigned) {
    const Sections outer = std::exchange(sections, Sections{.next = 1, .count = count});
    function(data);
    sections = outer;
}

unsigned GOMP_sections_next() { return sections.next <= sections.count ? sections.next++ : 0; }

void GOMP_sections_end_nowait() {}
}
