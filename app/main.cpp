#include <QApplication>

#include "app/ui/MainWindow.h"
#include "app/ui/UiDump.h"
#include "platform/OpenMP.h"

int main(int argc, char** argv) {
    // Text recognition runs in this process; its OpenMP runtime reads the limit only at start.
    platform::limitOpenMPThreads(argv);
    QApplication application(argc, argv);
    QApplication::setOrganizationName("Mirovan");
    QApplication::setApplicationName("Mirovan");

    // Before any window shows, so the dump knows the stacking order from the start.
    const auto dump = mirovan::UiDump::fromEnvironment();
    mirovan::MainWindow window;
    window.show();
    return QApplication::exec();
}
