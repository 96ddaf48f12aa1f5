#include "app/ui/OpenPanel.h"

#include <algorithm>

#include <QAbstractItemView>
#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QLineEdit>
#include <QPushButton>
#include <QSize>
#include <QSplitter>

#include "app/model/QtText.h"

namespace mirovan {
namespace {
/// Qt's own file dialog, which takes a folder as a choice: accepting with a folder selected chooses
/// the folder instead of opening it, and accepting with nothing selected chooses the folder being
/// browsed. A double click, or Return in the list, still opens a folder, as in every file dialog. The
/// desktop's native dialogs choose either files or folders, never both in one panel.
class StatementsDialog final : public QFileDialog {
public:
    StatementsDialog(QWidget* parent, const QString& title, const QString& acceptLabel)
        : QFileDialog(parent, title) {
        setObjectName("openPanel");
        setOption(QFileDialog::DontUseNativeDialog);
        setFileMode(QFileDialog::ExistingFiles);
        setLabelText(QFileDialog::Accept, acceptLabel);
        // At Qt's own size the places list shows only the first letters of a folder's name.
        resize(sizeHint().expandedTo(QSize(760, 480)));
        if (auto* places = findChild<QSplitter*>("splitter")) places->setSizes({180, width() - 180});
        standInForTheOpenButton(acceptLabel);
    }

    /// The selected files and folders; with nothing selected, the folder being browsed.
    [[nodiscard]] QStringList chosen() const {
        const QStringList selected = selectedFiles();
        return selected.isEmpty() ? QStringList{browsedFolder()} : selected;
    }

    void accept() override {
        const QStringList chosen = selectedFiles();
        if (chosen.isEmpty()) {
            if (!browsedFolder().isEmpty()) QDialog::accept();
            return;
        }
        const bool folderChosen =
            std::ranges::any_of(chosen, [](const QString& path) { return QFileInfo(path).isDir(); });
        // A typed ".." or a folder typed with a final "/" goes there, as in a shell.
        const auto* name = findChild<QLineEdit*>("fileNameEdit");
        const QString typed = name != nullptr ? name->text() : QString();
        if (!folderChosen || typed == QLatin1String("..") || typed.endsWith(u'/')) {
            QFileDialog::accept();
            return;
        }
        QDialog::accept();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == m_open && event->type() == QEvent::EnabledChange) enableAdd();
        return QFileDialog::eventFilter(watched, event);
    }

private:
    /// The folder the list shows; empty while it shows the computer's drives.
    [[nodiscard]] QString browsedFolder() const {
        const auto* list = findChild<QAbstractItemView*>("listView");
        return list != nullptr ? list->rootIndex().data(QFileSystemModel::FilePathRole).toString()
                               : QString();
    }

    /// Enabled whenever the dialog's own button is, and also with nothing selected: then the button adds
    /// the folder being browsed, where the dialog's own would wait for a choice.
    void enableAdd() {
        m_add->setEnabled(m_open->isEnabled() || (selectedFiles().isEmpty() && !browsedFolder().isEmpty()));
    }

    /// The dialog renames its button "Open" whenever a selected folder would be opened, by ways no
    /// signal tells of; here the button adds the folder. So a button of ours that always reads
    /// `acceptLabel` takes its place.
    void standInForTheOpenButton(const QString& acceptLabel) {
        auto* buttons = findChild<QDialogButtonBox*>("buttonBox");
        m_open = buttons != nullptr ? buttons->button(QDialogButtonBox::Open) : nullptr;
        if (m_open == nullptr) return;
        m_add = buttons->addButton(acceptLabel, QDialogButtonBox::AcceptRole);
        m_add->setObjectName("openPanel.add");
        m_open->setDefault(false);
        m_open->hide();
        m_add->setDefault(true);
        m_open->installEventFilter(this);
        // Emptying the name field, or going to another folder, can leave the dialog's button disabled
        // as it was while the choice becomes the browsed folder.
        if (auto* name = findChild<QLineEdit*>("fileNameEdit"))
            connect(name, &QLineEdit::textChanged, this, &StatementsDialog::enableAdd);
        connect(this, &QFileDialog::directoryEntered, this, &StatementsDialog::enableAdd);
        enableAdd();
    }

    QPushButton* m_open = nullptr;
    QPushButton* m_add = nullptr;
};
}  // namespace

std::vector<std::filesystem::path> OpenPanel::chooseStatements(std::string_view title,
                                                               std::string_view acceptLabel) {
    QWidget* active = QApplication::activeWindow();
    StatementsDialog dialog(active != nullptr ? active : m_mainWindow.data(), text(title), text(acceptLabel));
    std::vector<std::filesystem::path> chosen;
    if (dialog.exec() != QDialog::Accepted) return chosen;
    for (const QString& file : dialog.chosen()) chosen.emplace_back(file.toStdString());
    return chosen;
}
}  // namespace mirovan
