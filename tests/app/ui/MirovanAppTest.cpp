#include "app/ui/MirovanApp.h"

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "app/ui/MainWindow.h"

namespace mirovan {
namespace {
using Paths = std::vector<std::filesystem::path>;

int topLevelsNamed(const QString& name) {
    int count = 0;
    for (const QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == name && widget->isVisible()) ++count;
    return count;
}

struct Recorded {
    std::vector<Paths> adds;
    int stops = 0;
};

MirovanApp::Options recording(Recorded& recorded) {
    return {.startingUpdater = true,
            .acknowledgementsFile = "/nonexistent/Acknowledgements.txt",
            .add = [&recorded](Paths paths) { recorded.adds.push_back(std::move(paths)); },
            .stopJobs = [&recorded] { ++recorded.stops; }};
}

TEST(MirovanAppTest, AcknowledgementsTwiceLeaveOneWindowInFront) {
    Recorded recorded;
    MirovanApp app(recording(recorded));
    app.mainWindow().acknowledgementsAction()->trigger();
    AcknowledgementsWindow* first = app.acknowledgementsWindow();
    app.mainWindow().acknowledgementsAction()->trigger();
    EXPECT_EQ(app.acknowledgementsWindow(), first);
    EXPECT_EQ(topLevelsNamed("acknowledgements"), 1);
}

TEST(MirovanAppTest, ControllerExistsWhetherOrNotStartedAndItsCheckNamesThePackageManager) {
    Recorded recorded;
    MirovanApp::Options options = recording(recorded);
    options.startingUpdater = false;
    MirovanApp app(std::move(options));
    EXPECT_FALSE(app.updaterController().started());
    ASSERT_NE(app.updaterController().updater(), nullptr);

    app.updaterController().checkForUpdates();
    auto* box = app.mainWindow().findChild<QMessageBox*>("updates.message");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Updates for Mirovan come through your system's package manager.");
    box->close();
}

TEST(MirovanAppTest, OpenRequestsBeforeTheWindowArriveInOneAddWhenItShows) {
    Recorded recorded;
    MirovanApp app(recording(recorded));
    app.receive({.kind = InstanceMessage::Request::Kind::open, .paths = {"/a/1.csv"}});
    app.delegate().deliverOpenedURLs({"/b/2.pdf", "/b/3.csv"});
    EXPECT_TRUE(recorded.adds.empty());
    app.showMainWindow();
    EXPECT_EQ(recorded.adds, (std::vector<Paths>{{"/a/1.csv", "/b/2.pdf", "/b/3.csv"}}));

    app.mainWindow().hide();
    app.receive({.kind = InstanceMessage::Request::Kind::open, .paths = {"/c.csv"}});
    EXPECT_EQ(recorded.adds.back(), Paths{"/c.csv"});
    EXPECT_FALSE(app.mainWindow().isVisible());
}

TEST(MirovanAppTest, ReopenShowsAHiddenOrMinimisedWindow) {
    Recorded recorded;
    MirovanApp app(recording(recorded));
    app.showMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app.mainWindow()));
    app.mainWindow().hide();
    app.receive({.kind = InstanceMessage::Request::Kind::reopen});
    EXPECT_TRUE(app.mainWindow().isVisible());

    app.mainWindow().showMinimized();
    app.receive({.kind = InstanceMessage::Request::Kind::reopen});
    EXPECT_FALSE(app.mainWindow().isMinimized());
    EXPECT_TRUE(app.mainWindow().isVisible());
}

TEST(MirovanAppTest, ClosingTheMainWindowStopsTheJobsAndEndsTheLoop) {
    Recorded recorded;
    MirovanApp app(recording(recorded));
    app.showMainWindow();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&app.mainWindow()));
    app.showAcknowledgements();  // another window open does not keep the program alive
    QTimer::singleShot(0, &app.mainWindow(), &QWidget::close);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(recorded.stops, 1);
}

TEST(MirovanAppTest, QuitStopsTheJobsOnce) {
    Recorded recorded;
    MirovanApp app(recording(recorded));
    app.showMainWindow();
    QTimer::singleShot(0, app.mainWindow().quitAction(), &QAction::trigger);
    EXPECT_EQ(QApplication::exec(), 0);
    EXPECT_EQ(app.mainWindow().quitAction()->shortcut(), QKeySequence("Ctrl+Q"));
    EXPECT_EQ(recorded.stops, 1);
}
}  // namespace
}  // namespace mirovan
