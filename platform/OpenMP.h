#pragma once

namespace platform {
/// Makes sure the process runs with OMP_THREAD_LIMIT=1, which the OpenMP runtime (used by
/// Tesseract) reads only when the process starts: when it is not set to 1, sets it and
/// re-executes the program once with the same arguments. Call first thing in `main`.
/// When re-executing fails the program goes on with the runtime's default.
void limitOpenMPThreads(char** argv);
}  // namespace platform
