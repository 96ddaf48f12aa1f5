/*
 * Drives the application object through its menus, instance messages and windows, and checks what
 * becomes visible and what reaches the add and stop callbacks. Each test fills a local record
 * through those callbacks and gets an application whose main window exists but has not been asked
 * to show. The record has to be declared before the application, because the callbacks keep a
 * reference to it. Two tests run the real event loop, so what ends the loop is queued before the
 * loop starts.
 */
#include "app/ui/MirovanApp.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/ui/MainMenus.h"
#include "app/ui/MainWindow.h"
#include "tests/app/model/ModelHarness.h"
#include "tests/app/ui/UserDefaultsTest.h"

namespace mirovan::testing_model {
namespace {
using Paths = std::vector<std::filesystem::path>;

// Hidden windows do not count, so one that was closed but not yet deleted cannot spoil the result.
int topLevelsNamed(const QString& name) {
    int count = 0;
    for (const QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == name && widget->isVisible()) ++count;
    return count;
}

struct Recorded {
    // One entry per call, so a single call with three paths can be told from three calls with one
    // path.
    std::vector<Paths> adds;
    int stops = 0;
};

// Both callbacks capture the record by reference, so it must outlive the application built from
// these options.
MirovanApp::Options recording(Recorded& recorded) {
    return {.startingUpdater = true,
            .acknowledgementsFile = "/nonexistent/Acknowledgements.txt",
            .add = [&recorded](Paths paths) { recorded.adds.push_back(std::move(paths)); },
            .stopJobs = [&recorded] { ++recorded.stops; }};
}

// The application with its main window on the fixture's document model, past the first run.
class MirovanAppTest : public UserDefaultsTest {
protected:
    void SetUp() override {
        UserDefaultsTest::SetUp();
        // A fatal failure inside the helper returns only from the helper; the macro makes SetUp
        // stop as well.
        ASSERT_NO_FATAL_FAILURE(useOwnSettings(/*onboarded=*/true));
    }

    // The caller holds the application in a local variable, so it is gone before the fixture tears
    // down the model its window uses.
    std::unique_ptr<MirovanApp> start(MirovanApp::Options options) {
        auto app = std::make_unique<MirovanApp>(std::move(options));
        app->createMainWindow(*model);
        return app;
    }
};

TEST_F(MirovanAppTest, AcknowledgementsTwiceLeaveOneWindowInFront) {
    Recorded recorded;
    const auto started = start(recording(recorded));
    MirovanApp& app = *started;
    app.mainWindow().menus().menuItem(MenuCommand::acknowledgements)->trigger();
    AcknowledgementsWindow* first = app.acknowledgementsWindow();
    app.mainWindow().menus().menuItem(MenuCommand::acknowledgements)->trigger();
    EXPECT_EQ(app.acknowledgementsWindow(), first);
    // The pointer alone would not reveal a second window that the application had lost track of,
    // so the windows on screen are counted too.
    EXPECT_EQ(topLevelsNamed("acknowledgements"), 1);
}

TEST_F(MirovanAppTest, ControllerExistsWhetherOrNotStartedAndItsCheckNamesThePackageManager) {
    Recorded recorded;
    MirovanApp::Options options = recording(recorded);
    options.startingUpdater = false;
    const auto started = start(std::move(options));
    MirovanApp& app = *started;
    EXPECT_FALSE(app.updaterController().started());
    // Not starting the updater still leaves an updater object behind the controller.
    ASSERT_NE(app.updaterController().updater(), nullptr);

    app.updaterController().checkForUpdates();
    // The check has to return while its box is still open, or this search would come too late.
    // Finding it here also shows that the box belongs to the main window.
    auto* box = app.mainWindow().findChild<QMessageBox*>("updates.message");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Updates for Mirovan come through your system's package manager.");
    box->close();
}

TEST_F(MirovanAppTest, TheHelpMenuOpensTheAcknowledgementsAndChecksForUpdates) {
    Recorded recorded;
    const auto started = start(recording(recorded));
    MirovanApp& app = *started;
    MainMenus& menus = app.mainWindow().menus();
    menus.menuItem(MenuCommand::acknowledgements)->trigger();
    EXPECT_NE(app.acknowledgementsWindow(), nullptr);

    menus.menuItem(MenuCommand::checkForUpdates)->trigger();
    auto* box = app.mainWindow().findChild<QMessageBox*>("updates.message");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Updates for Mirovan come through your system's package manager.");
    box->close();
}

TEST_F(MirovanAppTest, OpenRequestsBeforeTheWindowArriveInOneAddWhenItShows) {
    Recorded recorded;
    const auto started = start(recording(recorded));
    MirovanApp& app = *started;
    // Two routes lead in, a message from an instance and the delegate's opened files. Both are
    // held back until the window shows, then joined in order of arrival.
    app.receive({.kind = InstanceMessage::Request::Kind::open, .paths = {"/a/1.csv"}});
    app.delegate().deliverOpenedURLs({"/b/2.pdf", "/b/3.csv"});
    EXPECT_TRUE(recorded.adds.empty());
    app.showMainWindow();
    EXPECT_EQ(recorded.adds, (std::vector<Paths>{{"/a/1.csv", "/b/2.pdf", "/b/3.csv"}}));

    app.mainWindow().hide();
    // Once the window has been shown, a request goes straight to the add callback, even while the
    // window is hidden, and does not bring it back.
    app.receive({.kind = InstanceMessage::Request::Kind::open, .paths = {"/c.csv"}});
    EXPECT_EQ(recorded.adds.back(), Paths{"/c.csv"});
    EXPECT_FALSE(app.mainWindow().isVisible());
}

TEST_F(MirovanAppTest, ReopenShowsAHiddenOrMinimisedWindow) {
    Recorded recorded;
    const auto started = start(recording(recorded));
    MirovanApp& app = *started;
    app.showMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app.mainWindow()));
    app.mainWindow().hide();
    app.receive({.kind = InstanceMessage::Request::Kind::reopen});
    EXPECT_TRUE(app.mainWindow().isVisible());

    app.mainWindow().showMinimized();
    app.receive({.kind = InstanceMessage::Request::Kind::reopen});
    // Qt still reports a minimised window as visible, so visibility alone would not prove that it
    // was restored.
    EXPECT_FALSE(app.mainWindow().isMinimized());
    EXPECT_TRUE(app.mainWindow().isVisible());
}

TEST_F(MirovanAppTest, ClosingTheMainWindowStopsTheJobsAndEndsTheLoop) {
    Recorded recorded;
    const auto started = start(recording(recorded));
    MirovanApp& app = *started;
    app.showMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app.mainWindow()));
    app.showAcknowledgements();  // another window open does not keep the program alive
    // The timer fires only once the loop is running. Closing the window before exec would leave no
    // loop to end.
    QTimer::singleShot(0, &app.mainWindow(), &QWidget::close);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(recorded.stops, 1);
}

TEST_F(MirovanAppTest, QuitStopsTheJobsOnce) {
    Recorded recorded;
    const auto started = start(recording(recorded));
    MirovanApp& app = *started;
    app.showMainWindow();
    QTimer::singleShot(0, app.mainWindow().menus().menuItem(MenuCommand::quit), &QAction::trigger);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(app.mainWindow().menus().menuItem(MenuCommand::quit)->shortcut(), QKeySequence("Ctrl+Q"));
    // Exactly one stop: a second one, on the way out of the loop for instance, would fail here.
    EXPECT_EQ(recorded.stops, 1);
}

TEST_F(MirovanAppTest, SettingsOpensOneWindowAndRaisesItWhenChosenAgain) {
    Recorded recorded;
    const auto started = start(recording(recorded));
    MirovanApp& app = *started;
    QAction* settings = app.mainWindow().menus().menuItem(MenuCommand::settings);
    EXPECT_EQ(settings->text(), "Settings\u2026");
    EXPECT_EQ(settings->shortcut(), QKeySequence("Ctrl+,"));
    // The window is made on first use, not together with the main window.
    EXPECT_EQ(app.settingsWindow(), nullptr);
    settings->trigger();
    SettingsWindow* first = app.settingsWindow();
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isVisible());
    settings->trigger();
    EXPECT_EQ(app.settingsWindow(), first);
    EXPECT_EQ(topLevelsNamed("settings"), 1);
}

TEST_F(MirovanAppTest, WithoutTheUpdaterStartedTheSettingsStillCheckForUpdates) {
    Recorded recorded;
    MirovanApp::Options options = recording(recorded);
    options.startingUpdater = false;
    const auto started = start(std::move(options));
    MirovanApp& app = *started;
    app.showSettings();
    SettingsWindow& window = *app.settingsWindow();
    // The settings window works on the controller's own updater, not on a second one.
    EXPECT_EQ(window.updates().updater(), app.updaterController().updater());
    auto* toggle = window.findChild<QCheckBox*>("settings.automaticChecks");
    auto* check = window.findChild<QPushButton*>("settings.checkForUpdates");
    ASSERT_TRUE(toggle != nullptr && check != nullptr);
    EXPECT_TRUE(toggle->isEnabled());
    EXPECT_TRUE(check->isEnabled());
    check->click();
    // Here the box is looked up under the settings window, where the check was asked for, not
    // under the main window.
    auto* box = window.findChild<QMessageBox*>("updates.message");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Updates for Mirovan come through your system's package manager.");
    box->close();
}
}  // namespace
}  // namespace mirovan::testing_model
