#include <cstdio>
#include <filesystem>
#include <vector>

#include <QApplication>
#include <QDir>

#include "app/model/Acknowledgements.h"
#include "app/model/AppTexts.h"
#include "app/model/InstanceMessage.h"
#include "app/model/Updater.h"
#include "app/ui/MirovanApp.h"
#include "app/ui/SingleInstance.h"
#include "app/ui/UiDump.h"
#include "platform/OpenMP.h"

namespace {
constexpr std::chrono::seconds handOffTimeout{5};

/// The file arguments Qt left, made absolute against this process's working directory.
std::vector<std::filesystem::path> fileArguments(int argc, char** argv) {
    std::vector<std::filesystem::path> files;
    for (int i = 1; i < argc; ++i) {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(argv[i], error);
        if (!error) files.push_back(absolute.lexically_normal());
    }
    return files;
}
}  // namespace

int main(int argc, char** argv) {
    // Text recognition runs in this process; its OpenMP runtime reads the limit only at start.
    platform::limitOpenMPThreads(argv);
    QApplication application(argc, argv);
    QApplication::setOrganizationName("Mirovan");
    QApplication::setApplicationName("Mirovan");
    const std::vector<std::filesystem::path> files = fileArguments(argc, argv);

    // One instance per user: a later launch hands its request over and ends.
    const auto socketPath = mirovan::InstanceMessage::socketPath(QDir::tempPath().toStdString());
    if (socketPath) {
        switch (mirovan::handOffToRunningInstance(*socketPath, files, handOffTimeout)) {
            case mirovan::HandOff::delivered: return 0;
            case mirovan::HandOff::notAnswering:
                std::fprintf(stderr, "%s\n", std::string(mirovan::AppTexts::instanceNotAnswering).c_str());
                return 1;
            case mirovan::HandOff::noInstance: break;
        }
    }

    // Before any window shows, so the dump knows the stacking order from the start.
    const auto dump = mirovan::UiDump::fromEnvironment();
    mirovan::MirovanApp mirovan({
        .startingUpdater = mirovan::updaterShouldStart(),
        .acknowledgementsFile =
            mirovan::acknowledgementsPath(QCoreApplication::applicationDirPath().toStdString()),
    });
    // Without a safe place for the socket the program runs alone, without the server.
    if (socketPath) mirovan.serve(*socketPath);
    if (!files.empty()) mirovan.delegate().deliverOpenedURLs(files);
    mirovan.showMainWindow();
    return QApplication::exec();
}
