#pragma once

#include <filesystem>
#include <string>

namespace mirovan {
/// Where the shipped Acknowledgements.txt lies: beside the executable in the build, else in
/// share/mirovan/ of the installed tree. The first candidate when neither exists.
[[nodiscard]] std::filesystem::path acknowledgementsPath(const std::filesystem::path& executableFolder);

/// The file's text, unchanged; the missing-file sentence when it is missing, unreadable, too large
/// or not UTF-8. Never fails.
[[nodiscard]] std::string loadAcknowledgements(const std::filesystem::path& path);
}  // namespace mirovan
