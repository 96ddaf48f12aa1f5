#pragma once

#include <cstddef>

#include <sys/types.h>

namespace pelliton::detail {
/// The system calls through which attachment copies are written; tests swap them to make a
/// write or a close fail as a full or failing disk would, or a hard link as on a file system
/// without them.
struct BundleFileCalls {
    ssize_t (*write)(int descriptor, const void* bytes, std::size_t count);
    int (*close)(int descriptor);
    int (*link)(const char* existing, const char* name);
};

/// The calls in use: ::write, ::close and ::link unless a test replaced them.
[[nodiscard]] BundleFileCalls& bundleFileCalls();
}  // namespace pelliton::detail
