#include "app/ui/OpenPanel.h"

#include <QApplication>
#include <QFileDialog>

#include "app/model/QtText.h"

namespace mirovan {
std::vector<std::filesystem::path> OpenPanel::chooseStatements(std::string_view title,
                                                               std::string_view acceptLabel) {
    QFileDialog dialog(QApplication::activeWindow(), text(title));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    dialog.setLabelText(QFileDialog::Accept, text(acceptLabel));
    std::vector<std::filesystem::path> chosen;
    if (dialog.exec() != QDialog::Accepted) return chosen;
    for (const QString& file : dialog.selectedFiles()) chosen.emplace_back(file.toStdString());
    return chosen;
}
}  // namespace mirovan
