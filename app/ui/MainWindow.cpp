#include "app/ui/MainWindow.h"

#include <QCoreApplication>
#include <QWidget>

namespace mirovan {
namespace {
constexpr QSize defaultSize{1100, 740};
constexpr QSize contentMinimumSize{880, 560};
}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName("main");
    setWindowTitle(QCoreApplication::applicationName());
    // The window's layout makes the content's minimum the window's own.
    auto* content = new QWidget(this);
    content->setMinimumSize(contentMinimumSize);
    setCentralWidget(content);
    resize(defaultSize);
}
}  // namespace mirovan
