#pragma once

#include <filesystem>
#include <vector>

namespace pelliton {
/// Where the library looks for sources.
struct LibraryLocations {
    /// The user's home; this computer's Messages database, address books and call history lie under it.
    std::filesystem::path homeDirectory{};
    /// The folder holding phone backups, one folder per backup.
    std::filesystem::path backupRoot{};
    /// Further backup folders the user added, in the order added.
    std::vector<std::filesystem::path> extraBackupFolders{};

    /// Home from $HOME (else the password database), the backup root under it, no extra folders;
    /// built anew on each call.
    [[nodiscard]] static LibraryLocations standard();
};
}  // namespace pelliton
