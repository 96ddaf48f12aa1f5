/*
 * Writes the message to standard error by explicit length, since a string_view needs no
 * terminating null, then aborts.
 */
#include "platform/Fatal.h"

#include <cstdio>
#include <cstdlib>

namespace platform {
void fatal(std::string_view message) {
    std::fprintf(stderr, "fatal: %.*s\n", static_cast<int>(message.size()), message.data());
    std::abort();
}
}  // namespace platform
