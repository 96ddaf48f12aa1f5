#include "app/ui/Sheets.h"

#include <utility>

#include <QAbstractButton>
#include <QPushButton>

#include "app/model/AppTexts.h"
#include "app/model/QtText.h"

namespace mirovan {
void addAnswers(QMessageBox& box, const QString& action, QMessageBox::ButtonRole role, const char* actionName,
                Answer onReturn, QObject* context, std::function<void(bool)> answered) {
    QPushButton* chosen = box.addButton(action, role);
    chosen->setObjectName(box.objectName() + "." + actionName);
    QPushButton* cancel = box.addButton(text(AppTexts::cancel), QMessageBox::RejectRole);
    cancel->setObjectName(box.objectName() + ".cancel");
    box.setDefaultButton(onReturn == Answer::action ? chosen : cancel);
    box.setEscapeButton(cancel);
    QObject::connect(&box, &QDialog::finished, context, [box = &box, chosen, answered = std::move(answered)] {
        answered(box->clickedButton() == chosen);
    });
}
}  // namespace mirovan
