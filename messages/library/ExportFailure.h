#pragma once

#include <exception>
#include <string>

/// How a failure to write an export is told to the user.
namespace pelliton::ExportFailure {
/// The reason after "The export could not be finished. ": free space, a folder that cannot be
/// written to or created, else "Something went wrong while writing the files (…).".
/// `isRenderError` marks an error of the PDF renderer ("The PDF could not be created.").
[[nodiscard]] std::string reason(const std::exception& error, bool isRenderError = false);
}  // namespace pelliton::ExportFailure
