#include "app/ui/MainMenus.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>

#include "app/model/AppLinks.h"
#include "app/model/AppModel.h"
#include "app/model/AppTexts.h"
#include "app/model/Commands.h"
#include "app/model/QtText.h"
#include "app/ui/Symbol.h"

namespace mirovan {
namespace {
QAction* item(QMenu& menu, std::string_view title, const char* name, QKeySequence shortcut = {}) {
    auto* action = menu.addAction(text(title));
    action->setObjectName(name);
    action->setShortcut(shortcut);
    return action;
}

void openWebPage(std::string_view address) { QDesktopServices::openUrl(QUrl(text(address))); }

QAction* toolbarItem(QToolBar& toolbar, std::string_view title, const char* symbol, std::string_view help,
                     const char* name) {
    auto* action = toolbar.addAction(
        symbolIcon(symbol, toolbar.palette().color(QPalette::ButtonText), {16, 24, 32, 48}), text(title));
    action->setToolTip(text(help));
    toolbar.widgetForAction(action)->setObjectName(name);
    return action;
}
}  // namespace

MainMenus::MainMenus(AppModel& model, QMainWindow& window) : QObject(&window), m_model(model) {
    QMenu& file = *window.menuBar()->addMenu(text(AppTexts::menuFile));
    addFiles = item(file, AppTexts::menuAddFiles, "menu.addFiles", QKeySequence(Qt::CTRL | Qt::Key_O));
    file.addSeparator();
    exportSelected = item(file, AppTexts::menuExport, "menu.export", QKeySequence(Qt::CTRL | Qt::Key_E));
    exportAll =
        item(file, AppTexts::menuExportAll, "menu.exportAll", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    file.addSeparator();
    removeFile = item(file, AppTexts::menuRemoveFile, "menu.removeFile", QKeySequence(Qt::Key_Backspace));
    // The bare key would otherwise remove the statement from any widget that leaves Backspace alone.
    removeFile->setShortcutContext(Qt::WidgetShortcut);
    removeAll = item(file, AppTexts::menuRemoveAll, "menu.removeAll");
    file.addSeparator();
    quit = item(file, AppTexts::menuQuit, "menu.quit", QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu& edit = *window.menuBar()->addMenu(text(AppTexts::menuEdit));
    findTransactions = item(edit, AppTexts::menuFind, "menu.find", QKeySequence(Qt::CTRL | Qt::Key_F));
    edit.addSeparator();
    settings = item(edit, AppTexts::menuSettings, "menu.settings", QKeySequence(Qt::CTRL | Qt::Key_Comma));

    QMenu& helpMenu = *window.menuBar()->addMenu(text(AppTexts::menuHelp));
    help = item(helpMenu, AppTexts::menuHelpPage, "menu.help");
    howItWorks = item(helpMenu, AppTexts::menuHowItWorks, "menu.howItWorks");
    guides = item(helpMenu, AppTexts::menuGuides, "menu.guides");
    helpMenu.addSeparator();
    privacy = item(helpMenu, AppTexts::menuPrivacy, "menu.privacy");
    contactSupport = item(helpMenu, AppTexts::menuContact, "menu.contactSupport");
    helpMenu.addSeparator();
    about = item(helpMenu, AppTexts::menuAbout, "menu.about");
    acknowledgements = item(helpMenu, AppTexts::menuAcknowledgements, "menu.acknowledgements");
    helpMenu.addSeparator();
    checkForUpdates = item(helpMenu, AppTexts::menuCheckForUpdates, "menu.checkForUpdates");

    toolbar = window.addToolBar(text(AppTexts::appName));
    toolbar->setObjectName("toolbar");
    toolbar->setMovable(false);
    toolbar->setFloatable(false);
    toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toolbar->toggleViewAction()->setVisible(false);
    toolbarAddFiles =
        toolbarItem(*toolbar, AppTexts::toolbarAddFiles, "plus", AppTexts::toolbarAddFilesHelp, "drop.open");
    toolbarExportAll = toolbarItem(*toolbar,
                                   AppTexts::toolbarExportAll,
                                   "square.and.arrow.up.on.square",
                                   AppTexts::toolbarExportAllHelp,
                                   "toolbar.exportAll");
    toolbarExport = toolbarItem(*toolbar,
                                AppTexts::toolbarExport,
                                "square.and.arrow.up",
                                AppTexts::toolbarExportHelp,
                                "toolbar.export");

    for (QAction* action : {addFiles, toolbarAddFiles}) {
        connect(action, &QAction::triggered, &m_model, &AppModel::showOpenPanel);
    }
    for (QAction* action : {exportSelected, toolbarExport}) {
        connect(action, &QAction::triggered, &m_model, &AppModel::exportSelected);
    }
    for (QAction* action : {exportAll, toolbarExportAll}) {
        connect(action, &QAction::triggered, &m_model, &AppModel::exportAllFiles);
    }
    connect(removeFile, &QAction::triggered, this, [this] {
        if (const auto selection = m_model.selection()) m_model.remove(*selection);
    });
    connect(removeAll, &QAction::triggered, this, [this] { m_model.setConfirmClearAll(true); });
    connect(quit, &QAction::triggered, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    connect(findTransactions, &QAction::triggered, &m_model, &AppModel::requestSearchFocus);
    connect(help, &QAction::triggered, this, [] { openWebPage(AppLinks::helpPageURL); });
    connect(howItWorks, &QAction::triggered, this, [this] { m_model.setShowOnboarding(true); });
    connect(guides, &QAction::triggered, this, [] { openWebPage(AppLinks::guidePageURL); });
    connect(privacy, &QAction::triggered, this, [] { openWebPage(AppLinks::privacyPageURL); });
    connect(contactSupport, &QAction::triggered, this, [] {
        QDesktopServices::openUrl(Commands::supportMailURL());
    });
    connect(about, &QAction::triggered, this, &MainMenus::aboutRequested);
    connect(acknowledgements, &QAction::triggered, this, &MainMenus::acknowledgementsRequested);
    connect(checkForUpdates, &QAction::triggered, this, &MainMenus::checkForUpdatesRequested);
    connect(settings, &QAction::triggered, this, &MainMenus::settingsRequested);

    for (const auto signal : {&AppModel::filesChanged, &AppModel::selectionChanged}) {
        connect(&m_model, signal, this, &MainMenus::updateStates);
    }
    for (const auto signal : {&AppModel::fileChanged, &AppModel::baseReplaced}) {
        connect(&m_model, signal, this, &MainMenus::updateStates);
    }
    updateStates();
}

void MainMenus::bindRemoveShortcut(QWidget& list) { list.addAction(removeFile); }

void MainMenus::updateStates() {
    const CommandStates states = Commands::states(m_model);
    exportSelected->setEnabled(states.exportSelected);
    toolbarExport->setEnabled(states.exportSelected);
    exportAll->setEnabled(states.exportAll);
    toolbarExportAll->setEnabled(states.exportAll);
    removeFile->setEnabled(states.removeFile);
    removeAll->setEnabled(states.removeAll);
    findTransactions->setEnabled(states.findTransactions);
    checkForUpdates->setEnabled(states.checkForUpdates);
}
}  // namespace mirovan
