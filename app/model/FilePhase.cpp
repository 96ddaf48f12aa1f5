/*
 * Gives each FilePhase a fixed name equal to its enumerator; a value outside the enumeration
 * yields an empty view.
 */
#include "app/model/FilePhase.h"

namespace mirovan {
std::string_view rawValue(FilePhase phase) {
    switch (phase) {
        case FilePhase::queued: return "queued";
        case FilePhase::running: return "running";
        case FilePhase::done: return "done";
        case FilePhase::failed: return "failed";
        case FilePhase::cancelled: return "cancelled";
    }
    return {};
}
}  // namespace mirovan
