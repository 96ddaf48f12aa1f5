#include "app/ui/OpenPanel.h"

#include <QApplication>
#include <QFileDialog>

namespace mirovan {
std::vector<std::filesystem::path> OpenPanel::chooseStatements(std::string_view title,
                                                               std::string_view acceptLabel) {
    QFileDialog dialog(QApplication::activeWindow(),
                       QString::fromUtf8(title.data(), static_cast<qsizetype>(title.size())));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setLabelText(QFileDialog::Accept,
                        QString::fromUtf8(acceptLabel.data(), static_cast<qsizetype>(acceptLabel.size())));
    std::vector<std::filesystem::path> chosen;
    if (dialog.exec() != QDialog::Accepted) return chosen;
    for (const QString& file : dialog.selectedFiles()) chosen.emplace_back(file.toStdString());
    return chosen;
}
}  // namespace mirovan
