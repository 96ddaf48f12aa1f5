/*
 * Holds the application's windows, settings, updater and delegate together and routes requests
 * between them. A later launch's request comes in through the server, goes on to the delegate, and
 * reaches the add callback or the main window through handlers installed each time that window
 * appears. The main window must be created first: showing it, opening the settings and answering a
 * reopen request all use what that step sets.
 */
#include "app/ui/MirovanApp.h"

#include <utility>

#include <QAction>
#include <QCoreApplication>
#include <QMessageBox>

#include "app/model/QtText.h"
#include "app/ui/AcknowledgementsWindow.h"
#include "app/ui/Labels.h"
#include "app/ui/MainMenus.h"
#include "app/ui/MainWindow.h"
#include "app/ui/SingleInstance.h"

namespace mirovan {
MirovanApp::MirovanApp(Options options, QObject* parent)
    : QObject(parent),
      m_options(std::move(options)),
      m_updaterController(m_options.startingUpdater, m_settings, [this](std::string_view message) {
          // Must not run before construction is over: m_messageParent and m_mainWindow are
          // declared after the controller, so they don't exist yet while it is being built.
          auto* box = new QMessageBox(QMessageBox::Information,
                                      QCoreApplication::applicationName(),
                                      text(message),
                                      QMessageBox::Ok,
                                      m_messageParent ? m_messageParent.data() : m_mainWindow.get());
          box->setObjectName("updates.message");
          box->setAttribute(Qt::WA_DeleteOnClose);
          box->open();
      }) {}

MirovanApp::~MirovanApp() {
    // Both windows are made without a parent, so they are deleted here. Members are destroyed
    // after this body, so the settings and the updater behind the settings window still exist at
    // this point.
    delete m_settingsWindow.data();
    delete m_acknowledgements.data();
}

void MirovanApp::createMainWindow(AppModel& model) {
    m_model = &model;
    Labels::makePlaceholdersReadable();
    m_mainWindow = std::make_unique<MainWindow>(model, m_settings);
    // Each showing installs the handlers before the first-run check and delivers the waiting files after it.
    m_mainWindow->setAppearHooks([this] { installHandlers(); }, [this] { m_delegate.flushPendingURLs(); });
    connect(m_mainWindow.get(), &MainWindow::closed, this, &MirovanApp::quit);
    connect(&m_mainWindow->menus(), &MainMenus::quitRequested, this, &MirovanApp::quit);
    connect(&m_mainWindow->menus(),
            &MainMenus::acknowledgementsRequested,
            this,
            &MirovanApp::showAcknowledgements);
    connect(&m_mainWindow->menus(), &MainMenus::checkForUpdatesRequested, this, [this] {
        // Forgets an earlier check made from the settings window, so this answer shows over the
        // main window.
        m_messageParent = nullptr;
        m_updaterController.checkForUpdates();
    });
    connect(&m_mainWindow->menus(), &MainMenus::settingsRequested, this, &MirovanApp::showSettings);
}

void MirovanApp::showMainWindow() { m_mainWindow->show(); }

void MirovanApp::installHandlers() {
    m_delegate.setReopenHandler([this] { bringMainWindowToFront(); });
    m_delegate.setOpenHandler([this](std::vector<std::filesystem::path> paths) {
        // Without an add callback the paths are dropped.
        if (m_options.add) m_options.add(std::move(paths));
    });
}

void MirovanApp::showAcknowledgements() {
    // Closing deletes the window and nulls this pointer, so the next request builds a new one.
    if (m_acknowledgements == nullptr) {
        m_acknowledgements = new AcknowledgementsWindow(m_options.acknowledgementsFile);
        m_acknowledgements->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_acknowledgements->show();
    m_acknowledgements->raise();
    m_acknowledgements->activateWindow();
}

void MirovanApp::showSettings() {
    if (m_settingsWindow == nullptr) {
        // Asked for from the settings window, also without the updater started, the answer shows over it.
        m_settingsWindow =
            new SettingsWindow(*m_model, m_settings, makeUpdateSettings(m_updaterController), [this] {
                // Read when the check is asked for, since m_settingsWindow is assigned only after
                // the constructor returns.
                m_messageParent = m_settingsWindow.data();
                m_updaterController.checkForUpdates();
            });
        m_settingsWindow->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_settingsWindow->show();
    m_settingsWindow->raise();
    m_settingsWindow->activateWindow();
}

bool MirovanApp::serve(const std::filesystem::path& socketPath) {
    m_server = InstanceServer::listen(
        socketPath, [this](InstanceMessage::Request request) { receive(std::move(request)); });
    return m_server != nullptr;
}

void MirovanApp::receive(InstanceMessage::Request request) {
    switch (request.kind) {
        case InstanceMessage::Request::Kind::open:
            m_delegate.deliverOpenedURLs(std::move(request.paths));
            break;
        case InstanceMessage::Request::Kind::reopen: m_delegate.handleReopen(hasVisibleWindows()); break;
    }
}

bool MirovanApp::hasVisibleWindows() const {
    // Qt still reports a minimized window as visible, so that case is ruled out separately. Other
    // open windows aren't looked at.
    return m_mainWindow->isVisible() && !m_mainWindow->isMinimized();
}

void MirovanApp::bringMainWindowToFront() {
    // Clears only the minimized bit, so a maximized window comes back maximized.
    m_mainWindow->setWindowState(m_mainWindow->windowState() & ~Qt::WindowMinimized);
    m_mainWindow->show();
    m_mainWindow->raise();
    m_mainWindow->activateWindow();
}

void MirovanApp::quit() {
    // Closing the window and the Quit item both lead here. The exchange returns the old value,
    // false on the first call and true after it, so the jobs are stopped only once.
    if (std::exchange(m_quitting, true)) return;
    if (m_options.stopJobs) m_options.stopJobs();
    QCoreApplication::quit();
}
}  // namespace mirovan
