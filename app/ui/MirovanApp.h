#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include <QObject>
#include <QPointer>

#include "app/model/AppDelegate.h"
#include "app/model/InstanceMessage.h"
#include "app/model/SettingsStore.h"
#include "app/model/Updater.h"
#include "app/ui/AcknowledgementsWindow.h"
#include "app/ui/SettingsWindow.h"

namespace mirovan {
class AppModel;
class InstanceServer;
class MainWindow;

/// The application: its delegate and its updater controller, then (once the document model exists) its
/// main window. Several may exist at once in tests; the program makes one.
class MirovanApp : public QObject {
    Q_OBJECT
public:
    struct Options {
        bool startingUpdater = true;
        std::filesystem::path acknowledgementsFile{};
        /// The document model's add: files opened from outside go here, as a drop does.
        AppDelegate::OpenHandler add{};
        /// Stops every running job before the program ends.
        std::function<void()> stopJobs{};
    };

    explicit MirovanApp(Options options, QObject* parent = nullptr);
    ~MirovanApp() override;

    [[nodiscard]] AppDelegate& delegate() { return m_delegate; }
    [[nodiscard]] UpdaterController& updaterController() { return m_updaterController; }
    /// Makes the main window on `model`, which must outlive this application; once, before `mainWindow`.
    void createMainWindow(AppModel& model);
    [[nodiscard]] MainWindow& mainWindow() { return *m_mainWindow; }
    /// None until the menu item first opens it.
    [[nodiscard]] AcknowledgementsWindow* acknowledgementsWindow() const { return m_acknowledgements; }

    /// None until "Settings…" first opens it, and again once it is closed.
    [[nodiscard]] SettingsWindow* settingsWindow() const { return m_settingsWindow; }

    /// Shows the main window; showing it installs the open and reopen handlers, then flushes.
    void showMainWindow();
    /// Opens the one acknowledgements window with freshly read content, or brings it to the front.
    void showAcknowledgements();
    /// Opens the settings window, with update settings of its own, or brings the open one to the front.
    void showSettings();
    /// Takes later launches' requests on `socketPath`; false when the socket cannot be served.
    bool serve(const std::filesystem::path& socketPath);
    /// One request of a later launch.
    void receive(InstanceMessage::Request request);
    /// Stops the jobs and ends the event loop.
    void quit();

private:
    void installHandlers();
    [[nodiscard]] bool hasVisibleWindows() const;
    void bringMainWindowToFront();

    Options m_options;
    AppDelegate m_delegate;
    QSettingsStore m_settings;
    UpdaterController m_updaterController;
    std::unique_ptr<MainWindow> m_mainWindow;
    QPointer<AcknowledgementsWindow> m_acknowledgements;
    AppModel* m_model = nullptr;
    QPointer<SettingsWindow> m_settingsWindow;
    // Where the update check's message shows: the window it was asked from, else the main window.
    QPointer<QWidget> m_messageParent;
    std::unique_ptr<InstanceServer> m_server;
    bool m_quitting = false;
};
}  // namespace mirovan
