#include <filesystem>
#include <memory>
#include <vector>

#include <QApplication>
#include <QJsonDocument>

#include "app/model/AppModel.h"
#include "app/model/ModelDump.h"
#include "app/ui/MainWindow.h"
#include "app/ui/OpenPanel.h"
#include "app/ui/UiDump.h"
#include "platform/OpenMP.h"

int main(int argc, char** argv) {
    // Text recognition runs in this process; its OpenMP runtime reads the limit only at start.
    platform::limitOpenMPThreads(argv);
    QApplication application(argc, argv);
    QApplication::setOrganizationName("Mirovan");
    QApplication::setApplicationName("Mirovan");
    QApplication::setWindowIcon(QIcon(":/mirovan.png"));

    // Before any window shows, so the dump knows the stacking order from the start.
    const auto dump = mirovan::UiDump::fromEnvironment();
    auto model = std::make_unique<mirovan::AppModel>(
        mirovan::AppModel::standardCollaborators(std::make_shared<mirovan::OpenPanel>()));
    if (dump) {
        dump->setModelProvider([&model] {
            return nlohmann::json::parse(QJsonDocument(mirovan::modelDump(*model)).toJson().toStdString());
        });
        for (const auto signal : {&mirovan::AppModel::filesChanged,
                                  &mirovan::AppModel::selectionChanged,
                                  &mirovan::AppModel::noticeChanged,
                                  &mirovan::AppModel::showExportChanged,
                                  &mirovan::AppModel::showOnboardingChanged,
                                  &mirovan::AppModel::confirmClearAllChanged}) {
            QObject::connect(model.get(), signal, dump.get(), &mirovan::UiDump::markChanged);
        }
        QObject::connect(
            model.get(), &mirovan::AppModel::fileChanged, dump.get(), &mirovan::UiDump::markChanged);
    }

    // Files named on the command line are added once the window has shown.
    std::vector<std::filesystem::path> pending;
    for (const QString& argument : QApplication::arguments().mid(1))
        pending.emplace_back(argument.toStdString());
    mirovan::MainWindow window(*model);
    window.setAppearHooks({}, [&pending, &model] {
        if (!pending.empty()) model->add(std::exchange(pending, {}));
    });
    window.show();
    const int status = QApplication::exec();
    return status;
}
