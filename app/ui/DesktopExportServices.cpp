/*
 * Gives the export its dialogs, its writer and its reveal on a desktop session, bundled as one
 * ExportServices value by desktopExportServices. Each choose method sets up a QFileDialog on the
 * stack and passes it to chosen, which runs it and turns the outcome into an optional path. The
 * dialog is gone by the time the path is returned, so nothing is kept between two calls except the
 * fallback parent.
 */
#include "app/ui/DesktopExportServices.h"

#include <QApplication>
#include <QDBusConnection>
#include <QFileDialog>

#include "app/model/QtText.h"
#include "app/ui/Reveal.h"

namespace mirovan {
namespace {
std::optional<std::filesystem::path> chosen(QFileDialog& dialog) {
    // exec() blocks in its own event loop until the dialog closes. Rejection and an accepted
    // dialog with an empty selection both become nullopt, so callers have one "no path" case.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return std::filesystem::path(dialog.selectedFiles().front().toStdString());
}
}  // namespace

QWidget* FileDialogPanels::parent() const {
    // Over the sheet while it has the keyboard, else over the window the sheet belongs to.
    QWidget* active = QApplication::activeWindow();
    // activeWindow() is null while no window of this application is active; the stored parent then
    // takes over.
    return active != nullptr ? active : m_parent;
}

std::optional<std::filesystem::path> FileDialogPanels::chooseFile(std::string_view message,
                                                                  std::string_view name,
                                                                  const std::filesystem::path& folder) {
    // No filter: the user may change the name and the extension, and the path is used as given.
    QFileDialog dialog(parent(), text(message), text(folder.string()));
    dialog.setObjectName("export.savePanel");
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // AnyFile lets the user name a file that does not exist yet, which a save needs.
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.selectFile(text(name));
    return chosen(dialog);
}

std::optional<std::filesystem::path> FileDialogPanels::chooseFolder(std::string_view message,
                                                                    std::string_view acceptLabel,
                                                                    const std::filesystem::path& folder) {
    QFileDialog dialog(parent(), text(message), text(folder.string()));
    dialog.setObjectName("export.folderPanel");
    dialog.setFileMode(QFileDialog::Directory);
    // ShowDirsOnly works only in Directory mode, so it goes with the mode set above.
    dialog.setOption(QFileDialog::ShowDirsOnly);
    dialog.setLabelText(QFileDialog::Accept, text(acceptLabel));
    return chosen(dialog);
}

void FileManagerRevealer::reveal(const std::vector<std::filesystem::path>& files) {
    revealFiles(files, QDBusConnection::sessionBus());
}

ExportServices desktopExportServices(QWidget* parent) {
    return ExportServices{.panels = std::make_shared<FileDialogPanels>(parent),
                          .writer = std::make_shared<AtomicExportWriter>(),
                          .revealer = std::make_shared<FileManagerRevealer>()};
}
}  // namespace mirovan
