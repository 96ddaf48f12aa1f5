#pragma once

#include <string_view>

namespace platform {
/// Ends the process with a message: for broken invariants that no input can reach.
[[noreturn]] void fatal(std::string_view message);
}  // namespace platform
