#pragma once

namespace platform {
/// Keeps the OpenMP parallel regions that the calling thread starts to that one thread, as
/// OMP_THREAD_LIMIT=1 would. The runtime (libgomp) keeps the setting per thread and reads its
/// environment only when it is loaded, so every thread that runs OpenMP code (Tesseract) calls
/// this first; a call costs next to nothing.
void limitOpenMPThreads();
}  // namespace platform

/// The runtime's entry points for the parallel regions Tesseract's code starts, taking libgomp's
/// place in every program that recognises (this library exports them): each region runs on the
/// calling thread, as one limited to that thread does, without the team and barrier the runtime
/// builds for it, whose wake-up costs a system call. Tesseract starts such a region for every
/// step of its networks, millions a page.
extern "C" {
void GOMP_parallel(void (*function)(void*), void* data, unsigned threads, unsigned flags);
/// Runs `function`, which takes section numbers from `GOMP_sections_next` until it gets 0.
void GOMP_parallel_sections(void (*function)(void*), void* data, unsigned threads, unsigned count,
                            unsigned flags);
/// The next section of the innermost parallel sections region, 1 …, or 0 once all have been taken.
unsigned GOMP_sections_next();
void GOMP_sections_end_nowait();
}
