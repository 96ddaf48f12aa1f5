#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace platform {
class FileError;
}

namespace mirovan {
/// The failure text of a file whose conversion ended in `error`: a `FileTooLarge` message unchanged,
/// an engine error worded for the file `fileName`, a read error with its description. Never fails.
[[nodiscard]] std::string fileErrorText(const std::exception& error, std::string_view fileName);
/// The system's words for a failed file operation ("Permission denied"), without the path.
[[nodiscard]] std::string fileErrorReason(const platform::FileError& error);
}  // namespace mirovan
