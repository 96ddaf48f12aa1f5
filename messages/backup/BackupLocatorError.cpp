/*
 * Builds backup errors: each factory passes its kind, path and reason to the private constructor,
 * which composes the sentence that what() returns.
 */
#include "messages/backup/BackupLocatorError.h"

#include <utility>

namespace pelliton {
namespace {
// Only the `unreadable` sentence contains the reason.
std::string sentence(BackupLocatorError::Case kind, const std::string& path, const std::string& reason) {
    switch (kind) {
        // On Linux the remedy is the account's read permission, not a privacy setting.
        case BackupLocatorError::Case::permissionDenied:
            return "Pelliton is not allowed to read " + path +
                   ". Make sure your account can read it, or choose a copy of the backup folder.";
        case BackupLocatorError::Case::unreadable:
            return "The backup folder " + path + " could not be read: " + reason;
        case BackupLocatorError::Case::notABackup: return path + " is not an iPhone backup folder.";
    }
    // Reached only by a value outside the enumeration, since each case above returns.
    return {};
}
}  // namespace

// The base class is initialised before the members, so sentence() reads path and reason while they
// still hold their text; the moves follow afterwards.
BackupLocatorError::BackupLocatorError(Case kind, std::string path, std::string reason)
    : std::runtime_error(sentence(kind, path, reason)),
      m_kind(kind),
      m_path(std::move(path)),
      m_reason(std::move(reason)) {}

BackupLocatorError BackupLocatorError::permissionDenied(std::string path) {
    return {Case::permissionDenied, std::move(path), {}};
}
BackupLocatorError BackupLocatorError::unreadable(std::string path, std::string reason) {
    return {Case::unreadable, std::move(path), std::move(reason)};
}
BackupLocatorError BackupLocatorError::notABackup(std::string path) {
    return {Case::notABackup, std::move(path), {}};
}
}  // namespace pelliton
