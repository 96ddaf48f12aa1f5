/*
 * Limits how long one SQLite statement may run: arm sets the deadline, and the progress handler
 * SQLite calls meanwhile compares the clock with it and checks for cancellation.
 */
#include "messages/database/SQLiteQueryGuard.h"

#include <algorithm>
#include <cmath>

#include "platform/Cancellation.h"

namespace pelliton {
void SQLiteQueryGuard::arm() {
    stop = Stop::none;
    const auto now = std::chrono::steady_clock::now();
    // A timeout beyond what the clock can hold (or not a number) never ends a statement.
    const double limit = std::chrono::duration<double>(TimePoint::max() - now).count();
    if (!(timeout < limit)) {
        deadline = TimePoint::max();
        return;
    }
    // A negative timeout counts as zero, which puts the deadline at the present moment.
    deadline = now + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                         std::chrono::duration<double>(std::max(timeout, 0.0)));
}

int SQLiteQueryGuard::progressHandler(void* guard) {
    if (guard == nullptr) return 0;
    auto& queryGuard = *static_cast<SQLiteQueryGuard*>(guard);
    if (platform::isCancelled()) {
        // Recorded before interrupting, so the caller can tell cancellation from a timeout.
        queryGuard.stop = Stop::cancelled;
        return 1;
    }
    if (std::chrono::steady_clock::now() > queryGuard.deadline) {
        queryGuard.stop = Stop::timedOut;
        return 1;
    }
    return 0;
}
}  // namespace pelliton
