/*
 * Builds the default search locations from one lookup of the home folder, so that the backup root
 * lies under the same home it reports.
 */
#include "messages/library/LibraryLocations.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/Files.h"

namespace pelliton {

LibraryLocations LibraryLocations::standard() {
    const std::filesystem::path home = platform::homeFolder();
    return LibraryLocations{.homeDirectory = home,
                            .backupRoot = home / "Library/Application Support/MobileSync/Backup",
                            .extraBackupFolders = {}};
}
}  // namespace pelliton
