/*
 * Derives a file's status from its phase and, once it is done, from its result's reconciliation
 * verdict; rawValue gives each status a fixed name.
 */
#include "app/model/FileStatus.h"

#include "app/model/StatementFile.h"

namespace mirovan {
std::string_view rawValue(FileStatus status) {
    switch (status) {
        case FileStatus::balanced: return "balanced";
        case FileStatus::doesntAdd: return "doesntAdd";
        case FileStatus::cantCheck: return "cantCheck";
        case FileStatus::loading: return "loading";
        case FileStatus::failed: return "failed";
        case FileStatus::cancelled: return "cancelled";
    }
    return {};
}

FileStatus fileStatus(const StatementFile& file) {
    switch (file.phase) {
        case FilePhase::queued:
        // Waiting and running files are not told apart in the status.
        case FilePhase::running: return FileStatus::loading;
        case FilePhase::failed: return FileStatus::failed;
        case FilePhase::cancelled: return FileStatus::cancelled;
        case FilePhase::done: break;
    }
    // The result is optional, so this test must come before it is dereferenced; a done file
    // without one counts as not checkable rather than failed.
    if (!file.result) return FileStatus::cantCheck;
    switch (file.result->reconciliation.status.kind()) {
        case ReconciliationStatus::Case::balanced: return FileStatus::balanced;
        case ReconciliationStatus::Case::unbalanced: return FileStatus::doesntAdd;
        case ReconciliationStatus::Case::notCheckable: return FileStatus::cantCheck;
    }
    return FileStatus::cantCheck;
}
}  // namespace mirovan
