#include "app/ui/OpenPanel.h"

#include <algorithm>

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSize>
#include <QSplitter>

#include "app/model/QtText.h"

namespace mirovan {
namespace {
/// Qt's own file dialog, which takes a folder as a choice: accepting with a folder selected chooses
/// the folder instead of opening it. A double click still opens a folder, as in every file dialog.
/// The desktop's native dialogs choose either files or folders, never both in one panel.
class StatementsDialog final : public QFileDialog {
public:
    StatementsDialog(QWidget* parent, const QString& title, const QString& acceptLabel)
        : QFileDialog(parent, title), m_acceptLabel(acceptLabel) {
        setObjectName("openPanel");
        setOption(QFileDialog::DontUseNativeDialog);
        setFileMode(QFileDialog::ExistingFiles);
        setLabelText(QFileDialog::Accept, m_acceptLabel);
        // At Qt's own size the places list shows only the first letters of a folder's name.
        resize(sizeHint().expandedTo(QSize(760, 480)));
        if (auto* places = findChild<QSplitter*>("splitter")) places->setSizes({180, width() - 180});
        // The dialog renames its button "Open" while a folder is selected; here that adds the folder.
        connect(this, &QFileDialog::currentChanged, this, &StatementsDialog::keepAcceptLabel);
        if (auto* name = findChild<QLineEdit*>("fileNameEdit")) {
            connect(name, &QLineEdit::textChanged, this, &StatementsDialog::keepAcceptLabel);
        }
    }

    void accept() override {
        const QStringList chosen = selectedFiles();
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

private:
    void keepAcceptLabel() {
        auto* buttons = findChild<QDialogButtonBox*>("buttonBox");
        QPushButton* open = buttons != nullptr ? buttons->button(QDialogButtonBox::Open) : nullptr;
        if (open != nullptr) open->setText(m_acceptLabel);
    }

    QString m_acceptLabel;
};
}  // namespace

std::vector<std::filesystem::path> OpenPanel::chooseStatements(std::string_view title,
                                                               std::string_view acceptLabel) {
    StatementsDialog dialog(QApplication::activeWindow(), text(title), text(acceptLabel));
    std::vector<std::filesystem::path> chosen;
    if (dialog.exec() != QDialog::Accepted) return chosen;
    for (const QString& file : dialog.selectedFiles()) chosen.emplace_back(file.toStdString());
    return chosen;
}
}  // namespace mirovan
