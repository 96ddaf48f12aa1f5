/*
 * Creates the main window's menus and toolbar and ties them to the model. The constructor first
 * fills two maps from command to action, one for menu items and one for toolbar buttons, then
 * connects the actions through them, so a command behaves alike in both places. Some commands call
 * the model, some open a web page or a mail, and others go out as signals for the window's owner
 * to answer. updateStates runs once at the end and again on the model's change signals.
 */
#include "app/ui/MainMenus.h"

#include <QAction>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QKeySequence>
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
/// One line of a menu; a line without a title is a separator.
struct MenuLine {
    // A separator has this default too, but the loop that builds the menus skips it before reading
    // the command.
    MenuCommand command = MenuCommand::addFiles;
    std::string_view title{};
    const char* name = nullptr;
    QKeySequence shortcut{};
};

// With no shortcut given, the empty key sequence leaves the item without one.
QAction* addMenuItem(QMenu& menu, std::string_view title, const char* name, QKeySequence shortcut = {}) {
    auto* action = menu.addAction(text(title));
    action->setObjectName(name);
    action->setShortcut(shortcut);
    return action;
}

void openWebPage(std::string_view address) { QDesktopServices::openUrl(QUrl(text(address))); }

QAction* addToolbarButton(QToolBar& toolbar, std::string_view title, const char* symbol,
                          std::string_view help, const char* name) {
    // The icon's colour is read from the toolbar's palette once, when the button is made.
    auto* action = toolbar.addAction(
        symbolIcon(symbol, toolbar.palette().color(QPalette::ButtonText), {16, 24, 32, 48}), text(title));
    action->setToolTip(text(help));
    // The name goes on the button widget, which the toolbar creates in addAction, while a menu
    // item carries its name on the action itself.
    toolbar.widgetForAction(action)->setObjectName(name);
    return action;
}
}  // namespace

// The window is the parent and deletes this object. The model is kept by reference, so it must
// outlive it.
MainMenus::MainMenus(AppModel& model, QMainWindow& window) : QObject(&window), m_model(model) {
    using enum MenuCommand;
    const auto addMenu = [this, &window](std::string_view title, std::initializer_list<MenuLine> lines) {
        QMenu& menu = *window.menuBar()->addMenu(text(title));
        for (const MenuLine& line : lines) {
            if (line.title.empty()) {
                menu.addSeparator();
                continue;
            }
            // There is one entry per command: listing a command in two menus would leave the first
            // item out of the map, unconnected and without state updates.
            m_menuItems[line.command] = addMenuItem(menu, line.title, line.name, line.shortcut);
        }
    };
    // Default-made, so its title is empty, which is what marks a separator.
    const MenuLine separator;
    addMenu(AppTexts::menuFile,
            {
                {addFiles, AppTexts::menuAddFiles, "menu.addFiles", Qt::CTRL | Qt::Key_O},
                separator,
                {exportSelected, AppTexts::menuExport, "menu.export", Qt::CTRL | Qt::Key_E},
                {exportAll, AppTexts::menuExportAll, "menu.exportAll", Qt::CTRL | Qt::SHIFT | Qt::Key_E},
                separator,
                {removeFile, AppTexts::menuRemoveFile, "menu.removeFile", Qt::Key_Backspace},
                {removeAll, AppTexts::menuRemoveAll, "menu.removeAll"},
                separator,
                {quit, AppTexts::menuQuit, "menu.quit", Qt::CTRL | Qt::Key_Q},
            });
    // The bare key would otherwise remove the statement from any widget that leaves Backspace alone.
    menuItem(removeFile)->setShortcutContext(Qt::WidgetShortcut);
    addMenu(AppTexts::menuEdit,
            {
                {findTransactions, AppTexts::menuFind, "menu.find", Qt::CTRL | Qt::Key_F},
                separator,
                {settings, AppTexts::menuSettings, "menu.settings", Qt::CTRL | Qt::Key_Comma},
            });
    addMenu(AppTexts::menuHelp,
            {
                {help, AppTexts::menuHelpPage, "menu.help"},
                {howItWorks, AppTexts::menuHowItWorks, "menu.howItWorks"},
                {guides, AppTexts::menuGuides, "menu.guides"},
                separator,
                {privacy, AppTexts::menuPrivacy, "menu.privacy"},
                {contactSupport, AppTexts::menuContact, "menu.contactSupport"},
                separator,
                {about, AppTexts::menuAbout, "menu.about"},
                {acknowledgements, AppTexts::menuAcknowledgements, "menu.acknowledgements"},
                separator,
                {checkForUpdates, AppTexts::menuCheckForUpdates, "menu.checkForUpdates"},
            });

    m_toolbar = window.addToolBar(text(AppTexts::appName));
    m_toolbar->setObjectName("toolbar");
    m_toolbar->setMovable(false);
    m_toolbar->setFloatable(false);
    m_toolbar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Takes the toolbar out of the window's context menu, where it could otherwise be hidden with
    // no menu item here to bring it back.
    m_toolbar->toggleViewAction()->setVisible(false);
    m_toolbarItems[addFiles] = addToolbarButton(
        *m_toolbar, AppTexts::toolbarAddFiles, "plus", AppTexts::toolbarAddFilesHelp, "drop.open");
    m_toolbarItems[exportAll] = addToolbarButton(*m_toolbar,
                                                 AppTexts::toolbarExportAll,
                                                 "square.and.arrow.up.on.square",
                                                 AppTexts::toolbarExportAllHelp,
                                                 "toolbar.exportAll");
    m_toolbarItems[exportSelected] = addToolbarButton(*m_toolbar,
                                                      AppTexts::toolbarExport,
                                                      "square.and.arrow.up",
                                                      AppTexts::toolbarExportHelp,
                                                      "toolbar.export");

    // Connects the menu item and, if there is one, the toolbar button, passing receiver, slot and
    // connection type on to connect. Export All gets two connections this way, Help one. It must
    // run after both maps are filled: a button added later would stay unconnected, and a command
    // without a menu item makes the lookup throw.
    const auto onTrigger = [this](MenuCommand command, const auto&... slot) {
        for (QAction* action : actions(command)) connect(action, &QAction::triggered, slot...);
    };
    onTrigger(addFiles, &m_model, &AppModel::showOpenPanel);
    onTrigger(exportSelected, &m_model, &AppModel::exportSelected);
    onTrigger(exportAll, &m_model, &AppModel::exportAllFiles);
    onTrigger(removeFile, this, &MainMenus::removeFileRequested);
    // Sets only the model's flag for asking; nothing is removed here.
    onTrigger(removeAll, this, [this] { m_model.setConfirmClearAll(true); });
    // Queued, so the application quits only once control is back in the event loop. quitRequested
    // is connected second but sent during the click, so its receivers get to act before the quit.
    onTrigger(quit, qApp, &QCoreApplication::quit, Qt::QueuedConnection);
    onTrigger(quit, this, &MainMenus::quitRequested);
    onTrigger(findTransactions, &m_model, &AppModel::requestSearchFocus);
    onTrigger(help, this, [] { openWebPage(AppLinks::helpPageURL); });
    onTrigger(howItWorks, this, [this] { m_model.setShowOnboarding(true); });
    onTrigger(guides, this, [] { openWebPage(AppLinks::guidePageURL); });
    onTrigger(privacy, this, [] { openWebPage(AppLinks::privacyPageURL); });
    onTrigger(contactSupport, this, [] { QDesktopServices::openUrl(Commands::supportMailURL()); });
    onTrigger(about, this, &MainMenus::aboutRequested);
    onTrigger(acknowledgements, this, &MainMenus::acknowledgementsRequested);
    onTrigger(checkForUpdates, this, &MainMenus::checkForUpdatesRequested);
    onTrigger(settings, this, &MainMenus::settingsRequested);

    for (const auto signal : {&AppModel::filesChanged, &AppModel::selectionChanged}) {
        connect(&m_model, signal, this, &MainMenus::updateStates);
    }
    // A braced list takes pointers of one type only, so signals with different parameters cannot
    // share a loop.
    for (const auto signal : {&AppModel::fileChanged, &AppModel::baseReplaced}) {
        connect(&m_model, signal, this, &MainMenus::updateStates);
    }
    // The signals report later changes only; this call sets the states the window opens with.
    updateStates();
}

// Adds the same action that is in the File menu, not a copy, so its enabled state governs the key
// here too. Its widget-only shortcut context, set in the constructor, keeps the key to the list's
// focus.
void MainMenus::bindRemoveShortcut(QWidget& list) { list.addAction(menuItem(MenuCommand::removeFile)); }

// Commands not listed here, such as Add Files, Settings and Quit, are never switched off and stay
// enabled. A new command that depends on the model needs its own line here, or it will stay
// enabled as well.
void MainMenus::updateStates() {
    using enum MenuCommand;
    const CommandStates states = Commands::states(m_model);
    const auto enable = [this](MenuCommand command, bool enabled) {
        for (QAction* action : actions(command)) action->setEnabled(enabled);
    };
    enable(exportSelected, states.exportSelected);
    enable(exportAll, states.exportAll);
    enable(removeFile, states.removeFile);
    enable(removeAll, states.removeAll);
    enable(findTransactions, states.findTransactions);
    enable(checkForUpdates, states.checkForUpdates);
}

// Throws std::out_of_range for a command without a menu item, so each command passed here must be
// in one of the menus built above.
QAction* MainMenus::menuItem(MenuCommand command) const { return m_menuItems.at(command); }

// Having no button is normal, so this looks the command up with find and returns null, where
// menuItem would throw.
QAction* MainMenus::toolbarItem(MenuCommand command) const {
    const auto found = m_toolbarItems.find(command);
    return found == m_toolbarItems.end() ? nullptr : found->second;
}

// The menu item comes first and is required; the button follows only where there is one.
// Connecting and enabling both go through this list, which keeps the two in step.
std::vector<QAction*> MainMenus::actions(MenuCommand command) const {
    std::vector<QAction*> found{menuItem(command)};
    if (QAction* button = toolbarItem(command)) found.push_back(button);
    return found;
}
}  // namespace mirovan
