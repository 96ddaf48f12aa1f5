#include "messages/library/ExportFailure.h"

#include <cerrno>
#include <system_error>

#include "messages/database/SafeFile.h"
#include "platform/Files.h"
#include "workbook/ExportError.h"

namespace pelliton::ExportFailure {
std::optional<int> posixCode(const std::exception& error) {
    if (const auto* file = dynamic_cast<const platform::FileError*>(&error); file && file->code() != 0) {
        return file->code();
    }
    if (const auto* safe = dynamic_cast<const SafeFileError*>(&error); safe && safe->code() != 0) {
        return safe->code();
    }
    // On Linux both categories hold errno values (std::filesystem reports the system one).
    if (const auto* system = dynamic_cast<const std::system_error*>(&error);
        system && (system->code().category() == std::generic_category() ||
                   system->code().category() == std::system_category())) {
        return system->code().value();
    }
    return std::nullopt;
}

std::string reason(const std::exception& error, bool isRenderError) {
    const std::optional<int> code = posixCode(error);
    if (code == ENOSPC) return "There is not enough free space on the disk.";
    if (code == EPERM || code == EACCES || code == EROFS) {
        return "The chosen folder cannot be written to. Choose another folder.";
    }
    if (const auto* export_ = dynamic_cast<const ExportError*>(&error);
        export_ && export_->kind() == ExportError::Case::cannotCreateFolder) {
        return "The export folder could not be created. Choose another folder.";
    }
    if (isRenderError) return "The PDF could not be created.";
    return std::string("Something went wrong while writing the files (") + error.what() + ").";
}
}  // namespace pelliton::ExportFailure
