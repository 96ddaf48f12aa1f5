#pragma once

#include <string>

namespace platform {
/// A random (version 4) UUID from the kernel's random source, in upper-case text form.
[[nodiscard]] std::string randomUUID();
}  // namespace platform
