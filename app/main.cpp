#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include <QApplication>
#include <QDir>
#include <QJsonDocument>

#include "app/model/Acknowledgements.h"
#include "app/model/AppModel.h"
#include "app/model/AppTexts.h"
#include "app/model/InstanceMessage.h"
#include "app/model/ModelDump.h"
#include "app/model/Updater.h"
#include "app/ui/MainWindow.h"
#include "app/ui/MirovanApp.h"
#include "app/ui/OpenPanel.h"
#include "app/ui/SingleInstance.h"
#include "app/ui/UiDump.h"
#include "platform/HeapTop.h"

namespace {
constexpr std::chrono::seconds handOffTimeout{5};

void watchModel(mirovan::UiDump& dump, const std::unique_ptr<mirovan::AppModel>& model) {
    dump.setModelProvider([&model]() -> nlohmann::json {
        if (!model) return nullptr;
        return nlohmann::json::parse(QJsonDocument(mirovan::modelDump(*model)).toJson().toStdString());
    });
    const auto changed = [&dump] { dump.markChanged(); };
    for (const auto signal : {&mirovan::AppModel::filesChanged,
                              &mirovan::AppModel::selectionChanged,
                              &mirovan::AppModel::noticeChanged,
                              &mirovan::AppModel::showExportChanged,
                              &mirovan::AppModel::showOnboardingChanged,
                              &mirovan::AppModel::confirmClearAllChanged}) {
        QObject::connect(model.get(), signal, &dump, changed);
    }
    QObject::connect(model.get(), &mirovan::AppModel::fileChanged, &dump, changed);
}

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
    platform::keepHeapTop();
    const std::vector<std::filesystem::path> files = fileArguments(argc, argv);

    // One instance per user: a later launch hands its request over and ends, before it needs a display.
    std::error_code temporaryError;
    const auto socketPath =
        mirovan::InstanceMessage::socketPath(std::filesystem::temp_directory_path(temporaryError));
    if (socketPath) {
        switch (mirovan::handOffToRunningInstance(*socketPath, files, handOffTimeout)) {
            case mirovan::HandOff::delivered: return 0;
            case mirovan::HandOff::notAnswering:
                std::fprintf(stderr, "%s\n", std::string(mirovan::AppTexts::instanceNotAnswering).c_str());
                return 1;
            case mirovan::HandOff::noInstance: break;
        }
    }

    QApplication application(argc, argv);
    QApplication::setOrganizationName("Mirovan");
    QApplication::setApplicationName("Mirovan");
    QApplication::setWindowIcon(QIcon(":/mirovan.png"));
    // Qt has taken its own options out of the arguments by now.
    const std::vector<std::filesystem::path> opened = fileArguments(argc, argv);
    // Declared before the dump, which reads it until the end.
    std::unique_ptr<mirovan::AppModel> model;
    // Before any window shows, so the dump knows the stacking order from the start.
    const auto dump = mirovan::UiDump::fromEnvironment();
    // The delegate and the updater controller first, then the one document model.
    mirovan::MirovanApp mirovan({
        .startingUpdater = mirovan::updaterShouldStart(),
        .acknowledgementsFile =
            mirovan::acknowledgementsPath(QCoreApplication::applicationDirPath().toStdString()),
        .add =
            [&model](std::vector<std::filesystem::path> paths) {
                if (model) model->add(std::move(paths));
            },
        // The model's destructor, after the windows are gone, waits for what was cancelled here.
        .stopJobs =
            [&model] {
                if (model) model->cancelAll();
            },
    });
    const auto openPanel = std::make_shared<mirovan::OpenPanel>();
    model = std::make_unique<mirovan::AppModel>(mirovan::AppModel::standardCollaborators(openPanel));
    if (dump) watchModel(*dump, model);
    mirovan.createMainWindow(*model);
    openPanel->setMainWindow(&mirovan.mainWindow());
    // Without a safe place for the socket the program runs alone, without the server.
    if (socketPath) mirovan.serve(*socketPath);
    if (!opened.empty()) mirovan.delegate().deliverOpenedURLs(opened);
    mirovan.showMainWindow();
    return QApplication::exec();
}
