/*
 * Asks the desktop's file manager over D-Bus to select a set of files, with a folder opened
 * instead when that cannot be done. The folder is worked out before anything is sent, because the
 * check for a connection and the later error handler both use it. The function returns before the
 * reply comes, so its caller is not told how the call ended.
 */
#include "app/ui/Reveal.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace mirovan {
namespace {
constexpr int revealTimeoutMilliseconds = 5000;

QUrl fileURL(const std::filesystem::path& file) {
    return QUrl::fromLocalFile(QString::fromStdString(file.string()));
}
}  // namespace

void revealFiles(const std::vector<std::filesystem::path>& files, const QDBusConnection& bus) {
    if (files.empty()) return;
    const QUrl folder = fileURL(files.front().parent_path());
    if (!bus.isConnected()) {
        QDesktopServices::openUrl(folder);
        return;
    }
    QStringList uris;
    // ShowItems takes URIs rather than paths, so a space in a file name goes out as %20.
    for (const auto& file : files) uris << fileURL(file).toString(QUrl::FullyEncoded);
    QDBusMessage call = QDBusMessage::createMethodCall("org.freedesktop.FileManager1",
                                                       "/org/freedesktop/FileManager1",
                                                       "org.freedesktop.FileManager1",
                                                       "ShowItems");
    call << uris << QString();
    // Asynchronous, so a slow file manager never freezes the window; a failed call opens the folder.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, revealTimeoutMilliseconds));
    QObject::connect(
        watcher, &QDBusPendingCallWatcher::finished, [folder](QDBusPendingCallWatcher* finished) {
            if (finished->isError()) QDesktopServices::openUrl(folder);
            // The watcher has no parent and must free itself; deleteLater() waits until its own
            // signal has finished running.
            finished->deleteLater();
        });
}
}  // namespace mirovan
