#pragma once

#include <string>
#include <string_view>

#include <QUrl>

namespace mirovan {
class AppModel;

/// Which menu and toolbar commands may run now; every command not listed is always enabled.
struct CommandStates {
    bool exportSelected = false;
    bool exportAll = false;
    bool removeFile = false;
    bool removeAll = false;
    bool findTransactions = false;
    bool checkForUpdates = false;
    friend bool operator==(const CommandStates&, const CommandStates&) = default;
};

namespace Commands {
/// The enabling rules of the menus and the toolbar for the model as it is now.
[[nodiscard]] CommandStates states(const AppModel& model);

/// The support mail for this version, build and system version; an empty version or build is "?".
[[nodiscard]] QUrl makeSupportMailURL(std::string_view version, std::string_view build,
                                      std::string_view systemVersion);
/// The support mail for the running program and system.
[[nodiscard]] QUrl supportMailURL();

/// The program's version and build as the build set them, "?" when it set none.
[[nodiscard]] std::string programVersion();
[[nodiscard]] std::string programBuild();
/// The first three numbers of a kernel release such as "6.1.0-18-amd64", missing ones as 0.
[[nodiscard]] std::string systemVersion(std::string_view kernelRelease);
}  // namespace Commands
}  // namespace mirovan
