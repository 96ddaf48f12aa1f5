/*
 * Checks that revealing files asks a file manager over D-Bus, and that without a bus it opens the
 * containing folder instead. Both receivers are replaced: a private bus carries the calls to an
 * object in this process, and a URL handler records what would have been opened. The bus tests
 * need dbus-daemon to be installed.
 */
#include "app/ui/Reveal.h"

#include <functional>

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QProcess>
#include <QTest>
#include <QUrl>
#include <gtest/gtest.h>

namespace mirovan {
namespace {
/// Catches what the desktop would be asked to open.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // The handler is global to the process and found by slot name. The destructor removes it, so
    // later calls cannot reach a dead object.
    UrlCatcher() { QDesktopServices::setUrlHandler("file", this, "open"); }
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler("file"); }
    QList<QUrl> opened;
public slots:
    void open(const QUrl& url) { opened.append(url); }
};

/// A stand-in file manager on a private bus.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public slots:
    // Only slots marked scriptable are exported by the registration below.
    Q_SCRIPTABLE void ShowItems(const QStringList& uris, const QString&) { shown += uris; }
};

/// Starts a private bus with the stand-in file manager and runs `reveal` over a client connection.
QStringList shownOverPrivateBus(const std::function<void(const QDBusConnection&)>& reveal) {
    QProcess daemon;
    // Without forking, the daemon stays the child process that terminate reaches later. It prints
    // its address as a line on standard output.
    daemon.start("dbus-daemon", {"--session", "--nofork", "--print-address"});
    // The function returns a value, so the fatal ASSERT macros cannot be used in it.
    EXPECT_TRUE(daemon.waitForStarted());
    EXPECT_TRUE(daemon.waitForReadyRead(10'000));
    const QString address = QString::fromUtf8(daemon.readLine()).trimmed();
    QStringList shown;
    {
        QDBusConnection service = QDBusConnection::connectToBus(address, "export-reveal-service");
        QDBusConnection client = QDBusConnection::connectToBus(address, "export-reveal-client");
        FakeFileManager manager;
        EXPECT_TRUE(service.registerService("org.freedesktop.FileManager1"));
        EXPECT_TRUE(service.registerObject(
            "/org/freedesktop/FileManager1", &manager, QDBusConnection::ExportScriptableSlots));
        reveal(client);
        // Waiting runs the event loop, which delivers the call to the slot. The wait ends with the
        // first call, so files sent in later ones could be missing from the copy.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !manager.shown.isEmpty(); }, 10'000));
        shown = manager.shown;
        // Time for a failed call to open the folder after all.
        QTest::qWait(50);
    }
    // Connection names are global to the process. Left registered, they would give the next test
    // the old connection to a daemon that has ended.
    QDBusConnection::disconnectFromBus("export-reveal-service");
    QDBusConnection::disconnectFromBus("export-reveal-client");
    daemon.terminate();
    daemon.waitForFinished();
    return shown;
}

TEST(RevealTest, ShowsEveryExportedFileInOneCall) {
    UrlCatcher catcher;
    const QStringList shown = shownOverPrivateBus([](const QDBusConnection& bus) {
        revealFiles({"/out/A 1.csv", "/out/B.csv"}, bus);
    });
    EXPECT_EQ(shown, (QStringList{"file:///out/A%201.csv", "file:///out/B.csv"}));
    EXPECT_TRUE(catcher.opened.isEmpty());
}

TEST(RevealTest, AsksTheFileManagerOverDBus) {
    UrlCatcher catcher;
    const QStringList shown = shownOverPrivateBus(
        [](const QDBusConnection& bus) { revealFiles({"/statements/March 2024.pdf"}, bus); });
    EXPECT_EQ(shown, QStringList{"file:///statements/March%202024.pdf"});
    EXPECT_TRUE(catcher.opened.isEmpty());
}

TEST(RevealTest, OpensTheFolderWithoutABus) {
    UrlCatcher catcher;
    const QDBusConnection notConnected =
        QDBusConnection::connectToBus("unix:path=/nonexistent/bus", "reveal-none");
    ASSERT_FALSE(notConnected.isConnected());
    revealFiles({"/statements/March.pdf"}, notConnected);
    EXPECT_EQ(catcher.opened, QList<QUrl>{QUrl("file:///statements")});
    // Two files in one folder open it once, so the list grows from one entry to two, not three.
    revealFiles({"/out/A.csv", "/out/B.csv"}, notConnected);
    EXPECT_EQ(catcher.opened, (QList<QUrl>{QUrl("file:///statements"), QUrl("file:///out")}));
    QDBusConnection::disconnectFromBus("reveal-none");
}
}  // namespace
}  // namespace mirovan

#include "RevealTest.moc"
