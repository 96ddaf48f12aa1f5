#pragma once

#include <map>
#include <vector>

#include <QObject>

class QAction;
class QMainWindow;
class QToolBar;
class QWidget;

namespace mirovan {
class AppModel;

/// The commands of the main window's menus; Add Files, Export All and Export are on the toolbar too.
enum class MenuCommand {
    addFiles,
    exportSelected,
    exportAll,
    removeFile,
    removeAll,
    quit,
    findTransactions,
    settings,
    help,
    howItWorks,
    guides,
    privacy,
    contactSupport,
    about,
    acknowledgements,
    checkForUpdates,
};

/// The main window's menus (File, Edit, Help) and its toolbar, their actions on the model and their
/// enabled states, which follow the model.
class MainMenus : public QObject {
    Q_OBJECT
public:
    /// Fills the window's menu bar and adds the toolbar.
    MainMenus(AppModel& model, QMainWindow& window);

    /// "Remove File" answers Backspace only while `list` has the focus: elsewhere the key edits text.
    void bindRemoveShortcut(QWidget& list);

    /// Sets every enabled state from the model.
    void updateStates();

    /// The menu item of `command`.
    [[nodiscard]] QAction* menuItem(MenuCommand command) const;
    /// The toolbar button of `command`; none for a command that is only in the menus.
    [[nodiscard]] QAction* toolbarItem(MenuCommand command) const;
    [[nodiscard]] QToolBar& toolbar() const { return *m_toolbar; }

signals:
    void aboutRequested();
    void acknowledgementsRequested();
    void checkForUpdatesRequested();
    void settingsRequested();
    void quitRequested();
    /// "Remove File": the sidebar removes the rows it highlights.
    void removeFileRequested();

private:
    /// The menu item of `command` and its toolbar button, if it has one.
    [[nodiscard]] std::vector<QAction*> actions(MenuCommand command) const;

    AppModel& m_model;
    std::map<MenuCommand, QAction*> m_menuItems;
    std::map<MenuCommand, QAction*> m_toolbarItems;
    QToolBar* m_toolbar = nullptr;
};
}  // namespace mirovan
