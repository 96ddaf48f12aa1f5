/*
 * Turns an exception thrown while an export is written into one sentence for the user. A system
 * error code is looked for first, then a folder that could not be created, then the caller's word
 * that the PDF renderer failed; the exception's own text is quoted only when none of these fits.
 */
#include "messages/library/ExportFailure.h"

#include <cerrno>
#include <optional>

#include "messages/database/SafeFile.h"
#include "messages/render/ExhibitPDFRenderer.h"
#include "platform/Files.h"
#include "workbook/ExportError.h"

namespace pelliton::ExportFailure {
namespace {
/// The system's error code behind the failure: a file error's own, or the one an export or
/// render error carries.
std::optional<int> systemCode(const std::exception& error) {
    int carried = 0;
    if (const auto* export_ = dynamic_cast<const workbook::ExportError*>(&error)) carried = export_->code();
    if (const auto* render = dynamic_cast<const ExhibitRenderError*>(&error)) carried = render->code();
    // Code 0 means that the error carries none, so the search goes on with the file errors.
    if (carried != 0) return carried;
    return SafeFile::posixCode(error);
}
}  // namespace

std::string reason(const std::exception& error, bool isRenderError) {
    const std::optional<int> code = systemCode(error);
    // With no code found the optional is empty and equals none of these constants.
    if (code == ENOSPC) return "There is not enough free space on the disk.";
    if (code == EPERM || code == EACCES || code == EROFS) {
        return "The chosen folder cannot be written to. Choose another folder.";
    }
    if (const auto* export_ = dynamic_cast<const workbook::ExportError*>(&error);
        export_ && export_->kind() == workbook::ExportError::Case::cannotCreateFolder) {
        return "The export folder could not be created. Choose another folder.";
    }
    if (isRenderError) return "The PDF could not be created.";
    return std::string("Something went wrong while writing the files (") + error.what() + ").";
}
}  // namespace pelliton::ExportFailure
