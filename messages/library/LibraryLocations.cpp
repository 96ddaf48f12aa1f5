#include "messages/library/LibraryLocations.h"

#include <cstdlib>
#include <string>
#include <vector>

#include <pwd.h>
#include <unistd.h>

namespace pelliton {
namespace {
std::filesystem::path homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
        found->pw_dir) {
        return found->pw_dir;
    }
    return "/";
}
}  // namespace

LibraryLocations LibraryLocations::standard() {
    const std::filesystem::path home = homeFolder();
    return LibraryLocations{.homeDirectory = home,
                            .backupRoot = home / "Library/Application Support/MobileSync/Backup",
                            .extraBackupFolders = {}};
}
}  // namespace pelliton
