#pragma once

namespace platform {
/// Keeps the OpenMP parallel regions that the calling thread starts to that one thread, as
/// OMP_THREAD_LIMIT=1 would. The runtime (libgomp) keeps the setting per thread and reads its
/// environment only when it is loaded, so every thread that runs OpenMP code (Tesseract) calls
/// this first; a call costs next to nothing.
void limitOpenMPThreads();
}  // namespace platform
