/*
 * Turns an exception that ended a file's conversion into the sentence shown for that file.
 * fileErrorText tests the dynamic type in turn, first FileTooLarge, then MirovanError, then
 * platform::FileError, and falls back to what() for the rest. Engine errors are worded by a switch
 * on their kind, while read errors get their reason from fileErrorReason. Nothing is kept between
 * calls.
 */
#include "app/model/FileErrorText.h"

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "app/model/AppTexts.h"
#include "app/model/FileTooLarge.h"
#include "engine/records/MirovanError.h"
#include "platform/Files.h"
#include "platform/Unicode.h"

namespace mirovan {
namespace {
/// The file's extension with its dot, or the name itself when it has none ("README", ".pdf").
std::string extensionOrName(std::string_view fileName) {
    // A leading dot does not start an extension for std::filesystem, so ".pdf" comes back whole as
    // the name; "a.tar.gz" gives ".gz".
    const std::string extension = std::filesystem::path(fileName).extension().string();
    return extension.empty() ? std::string(fileName) : extension;
}

std::string replacingAll(std::string text, std::string_view from, std::string_view to) {
    // The search resumes behind the inserted text, so a `to` that contains `from` is not replaced
    // again. `from` must not be empty: it would match at every position and the loop would not
    // end.
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string engineErrorText(const MirovanError& error, std::string_view fileName) {
    switch (error.kind()) {
        case MirovanError::Case::unreadableFile:
            // One error kind covers two messages, told apart by the detail text; lowercasing it
            // first lets "Encoding" match too.
            if (platform::Unicode::lowercased(error.detail()).find("encoding") != std::string::npos) {
                return AppTexts::unknownEncoding(fileName);
            }
            return AppTexts::unreadableFile(fileName);
        case MirovanError::Case::unsupportedFile: return AppTexts::unsupportedFile(extensionOrName(fileName));
        case MirovanError::Case::exportFailed: return AppTexts::exportFailed(error.detail());
        case MirovanError::Case::tooLarge:
            // The engine's own sentence is kept except for its opening; if that opening does not
            // occur, the description passes through unchanged.
            return AppTexts::tooLarge(
                fileName,
                replacingAll(error.description(), AppTexts::engineTooLargeOpening, AppTexts::tooLargeLimit));
        case MirovanError::Case::encryptedPDF: return error.description();
        case MirovanError::Case::emptyDocument: return AppTexts::emptyDocument(fileName);
    }
    // Reached only by a value outside the named cases; with no default in the switch, compilers
    // can warn when a new case is not handled.
    return AppTexts::unreadableFile(fileName);
}
}  // namespace

// An error without a code is described by its kind.
std::string fileErrorReason(const platform::FileError& error) {
    if (error.code() != 0) return std::generic_category().message(error.code());
    switch (error.kind()) {
        case platform::FileError::Kind::notRegularFile: return std::string(AppTexts::notRegularFile);
        // Kinds borrow an errno constant, so they read the same as errors that carry that code.
        case platform::FileError::Kind::notFound: return std::generic_category().message(ENOENT);
        case platform::FileError::Kind::tooLarge: return std::generic_category().message(EFBIG);
        case platform::FileError::Kind::permissionDenied: return std::generic_category().message(EACCES);
        case platform::FileError::Kind::ioError: return std::generic_category().message(EIO);
    }
    return std::generic_category().message(EIO);
}

std::string fileErrorText(const std::exception& error, std::string_view fileName) {
    if (const auto* tooLarge = dynamic_cast<const FileTooLarge*>(&error)) return tooLarge->message();
    if (const auto* engine = dynamic_cast<const MirovanError*>(&error))
        return engineErrorText(*engine, fileName);
    if (const auto* read = dynamic_cast<const platform::FileError*>(&error)) {
        return AppTexts::readFailed(fileName, fileErrorReason(*read));
    }
    return AppTexts::readFailed(fileName, error.what());
}
}  // namespace mirovan
