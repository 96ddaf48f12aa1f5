/*
 * Places dialogs over their parent window and gives message boxes an action and a Cancel button.
 * The answer is delivered through a callback when the box finishes, so the box can be opened
 * without blocking.
 */
#include "app/ui/Sheets.h"

#include <algorithm>
#include <utility>

#include <QAbstractButton>
#include <QPushButton>
#include <QScreen>

#include "app/model/AppTexts.h"
#include "app/model/QtText.h"

namespace mirovan {
void placeOverParent(QWidget& dialog) {
    const QWidget* parent = dialog.parentWidget();
    if (parent == nullptr) return;
    const QWidget& window = *parent->window();
    const QRect area = window.screen()->availableGeometry();
    QRect placed = dialog.frameGeometry();
    placed.moveCenter(window.frameGeometry().center());
    // QRect::right() is the last pixel inside, hence the + 1: on an area from 0 to 1919, a dialog
    // 400 wide starts at 1520 at most. The inner max() keeps the limits in order when the dialog
    // is wider than the area, which then lines up at the left.
    placed.moveLeft(
        std::clamp(placed.left(), area.left(), std::max(area.left(), area.right() + 1 - placed.width())));
    placed.moveTop(
        std::clamp(placed.top(), area.top(), std::max(area.top(), area.bottom() + 1 - placed.height())));
    dialog.move(placed.topLeft());
}

void addAnswers(QMessageBox& box, const QString& action, QMessageBox::ButtonRole role, const char* actionName,
                Answer onReturn, QObject* context, std::function<void(bool)> answered) {
    QPushButton* chosen = box.addButton(action, role);
    chosen->setObjectName(box.objectName() + "." + actionName);
    QPushButton* cancel = box.addButton(text(AppTexts::cancel), QMessageBox::RejectRole);
    cancel->setObjectName(box.objectName() + ".cancel");
    box.setDefaultButton(onReturn == Answer::action ? chosen : cancel);
    box.setEscapeButton(cancel);
    QObject::connect(&box, &QDialog::finished, context, [box = &box, chosen, answered = std::move(answered)] {
        // Anything but the action button counts as no, including Escape.
        answered(box->clickedButton() == chosen);
    });
}
}  // namespace mirovan
