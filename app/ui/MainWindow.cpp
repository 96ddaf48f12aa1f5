#include "app/ui/MainWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QLayout>
#include <QMenuBar>
#include <QSplitter>
#include <QWidget>

#include "app/model/AppTexts.h"

namespace mirovan {
namespace {
constexpr QSize defaultSize{1100, 740};
constexpr QSize contentMinimumSize{880, 560};
constexpr int sidebarMinimumWidth = 220;
constexpr int sidebarWidth = 280;

QString text(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}
}  // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent) {
    setObjectName("main");
    setWindowTitle(QCoreApplication::applicationName());
    m_columns = new QSplitter(this);
    m_columns->setChildrenCollapsible(false);
    setCentralWidget(m_columns);
    // Set on the window, not the content: the menu bar, which sits in the window only on Linux,
    // must not make the window's minimum larger than the content's.
    layout()->setSizeConstraint(QLayout::SetNoConstraint);
    setMinimumSize(contentMinimumSize);
    resize(defaultSize);

    // Until the full menu bar arrives: Quit and the acknowledgements.
    m_quit = menuBar()->addMenu(text(AppTexts::fileMenu))->addAction(text(AppTexts::quit));
    m_quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
    m_acknowledgements =
        menuBar()->addMenu(text(AppTexts::helpMenu))->addAction(text(AppTexts::acknowledgementsTitle));
}

void MainWindow::setSidebar(QWidget* sidebar) {
    m_columns->addWidget(sidebar);
    sidebar->setMinimumWidth(sidebarMinimumWidth);
    m_columns->addWidget(new QWidget(m_columns));
    m_columns->setSizes({sidebarWidth, width() - sidebarWidth});
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (!event->spontaneous()) emit shown();
}

void MainWindow::closeEvent(QCloseEvent* event) {
    QMainWindow::closeEvent(event);
    if (event->isAccepted()) emit closed();
}
}  // namespace mirovan
