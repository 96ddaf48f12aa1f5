/*
 * Builds the errors that report a failed backup operation, pairing a case that code can test with
 * one finished English sentence. A named factory puts its arguments into the first and second
 * payload slots, the private constructor has sentence() turn them into the text for
 * std::runtime_error, and the same strings are kept as members so that callers need not parse
 * what(). A new case needs an enumerator, a factory and a branch in sentence().
 */
#include "messages/backup/IPhoneBackupError.h"

#include <utility>

namespace pelliton {
namespace {
// Which slots appear in the text depends on the case; the last three ignore both. For
// fileNotFound, first "HomeDomain" and second "a/b.txt" give "The backup does not contain
// HomeDomain/a/b.txt."
std::string sentence(IPhoneBackupError::Case kind, const std::string& first, const std::string& second) {
    using Case = IPhoneBackupError::Case;
    switch (kind) {
        case Case::missingManifest: return "The backup is incomplete: " + first + " is missing.";
        case Case::invalidKeyBag: return "The backup encryption data is not valid: " + first;
        case Case::manifestUnreadable: return "The backup file index could not be read: " + first;
        case Case::fileNotFound: return "The backup does not contain " + first + "/" + second + ".";
        case Case::notARegularFile: return first + "/" + second + " is not a regular file.";
        case Case::missingFileData: return "The backup is missing the data for file " + first + ".";
        case Case::invalidFileID: return "The backup contains an invalid file ID: " + first;
        case Case::fileKeyUnavailable: return "The key for file " + first + " is not available: " + second;
        case Case::extractionFailed: return "File " + first + " could not be extracted: " + second;
        case Case::passwordRequired:
            return "This backup is encrypted. Enter the backup password set on the iPhone.";
        case Case::wrongPassword: return "The backup password is not correct.";
        case Case::closed: return "The backup has been closed.";
    }
    // Reached with a value that is no enumerator; leaving out a default lets compilers warn about
    // an unhandled case.
    return {};
}
}  // namespace

// The base class is initialised before the members, so sentence() reads both strings before they
// are moved from.
IPhoneBackupError::IPhoneBackupError(Case kind, std::string first, std::string second)
    : std::runtime_error(sentence(kind, first, second)),
      m_kind(kind),
      m_first(std::move(first)),
      m_second(std::move(second)) {}

IPhoneBackupError IPhoneBackupError::missingManifest(std::string name) {
    return {Case::missingManifest, std::move(name), {}};
}
IPhoneBackupError IPhoneBackupError::invalidKeyBag(std::string reason) {
    return {Case::invalidKeyBag, std::move(reason), {}};
}
IPhoneBackupError IPhoneBackupError::manifestUnreadable(std::string reason) {
    return {Case::manifestUnreadable, std::move(reason), {}};
}
// The domain goes in the first slot and the path in the second, the order in which sentence()
// joins them with a slash.
IPhoneBackupError IPhoneBackupError::fileNotFound(std::string domain, std::string relativePath) {
    return {Case::fileNotFound, std::move(domain), std::move(relativePath)};
}
IPhoneBackupError IPhoneBackupError::notARegularFile(std::string domain, std::string relativePath) {
    return {Case::notARegularFile, std::move(domain), std::move(relativePath)};
}
IPhoneBackupError IPhoneBackupError::missingFileData(std::string fileID) {
    return {Case::missingFileData, std::move(fileID), {}};
}
IPhoneBackupError IPhoneBackupError::invalidFileID(std::string identifier) {
    return {Case::invalidFileID, std::move(identifier), {}};
}
IPhoneBackupError IPhoneBackupError::fileKeyUnavailable(std::string fileID, std::string reason) {
    return {Case::fileKeyUnavailable, std::move(fileID), std::move(reason)};
}
IPhoneBackupError IPhoneBackupError::extractionFailed(std::string fileID, std::string reason) {
    return {Case::extractionFailed, std::move(fileID), std::move(reason)};
}
// The cases without a payload leave both slots empty, so two errors of the same such case compare
// equal.
IPhoneBackupError IPhoneBackupError::passwordRequired() { return {Case::passwordRequired, {}, {}}; }
IPhoneBackupError IPhoneBackupError::wrongPassword() { return {Case::wrongPassword, {}, {}}; }
IPhoneBackupError IPhoneBackupError::closed() { return {Case::closed, {}, {}}; }
}  // namespace pelliton
