#pragma once

#include <QObject>

class QAction;
class QMainWindow;
class QToolBar;
class QWidget;

namespace mirovan {
class AppModel;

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

    QAction* addFiles;
    QAction* exportSelected;
    QAction* exportAll;
    QAction* removeFile;
    QAction* removeAll;
    QAction* quit;
    QAction* findTransactions;
    QAction* settings;
    QAction* help;
    QAction* howItWorks;
    QAction* guides;
    QAction* privacy;
    QAction* contactSupport;
    QAction* about;
    QAction* acknowledgements;
    QAction* checkForUpdates;
    QToolBar* toolbar;
    QAction* toolbarAddFiles;
    QAction* toolbarExportAll;
    QAction* toolbarExport;

signals:
    void aboutRequested();
    void acknowledgementsRequested();
    void checkForUpdatesRequested();
    void settingsRequested();

private:
    AppModel& m_model;
};
}  // namespace mirovan
