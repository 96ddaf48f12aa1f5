#pragma once

#include <functional>
#include <utility>

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace mirovan {
/// A window-modal dialog over `parent`, made from `arguments` and the parent, that deletes itself once
/// closed.
template <typename Dialog, typename... Arguments>
Dialog* sheet(QWidget& parent, Arguments&&... arguments) {
    auto* dialog = new Dialog(std::forward<Arguments>(arguments)..., &parent);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    return dialog;
}

/// Makes the sheet `shown` follow its flag: closes it when the flag is off. True when one is to be
/// opened: the flag is on and none is shown.
template <typename Dialog>
bool opensSheet(bool wanted, const QPointer<Dialog>& shown) {
    if (!wanted) {
        if (shown) shown->close();
        return false;
    }
    return !shown;
}

/// A window-modal warning box named `objectName`. A Linux title bar may hide `title`, so the
/// caller puts its question in the box's own text.
inline QMessageBox* warningSheet(QWidget& parent, const QString& objectName, const QString& title) {
    auto* box = sheet<QMessageBox>(parent);
    box->setObjectName(objectName);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(title);
    return box;
}

/// Moves the shown dialog `dialog` so its frame is centred over its parent's window, yet wholly on that
/// window's screen, title bar first: a dialog taller than the screen keeps its top edge in view.
void placeOverParent(QWidget& dialog);

/// Which answer of a confirmation Return gives.
enum class Answer { action, cancel };

/// Gives `box` its two answers: `action` in `role`, then "Cancel", named "<box>.<actionName>" and
/// "<box>.cancel"; Escape answers Cancel. Once the box closes, `answered` runs in `context` with whether
/// the action was chosen.
void addAnswers(QMessageBox& box, const QString& action, QMessageBox::ButtonRole role, const char* actionName,
                Answer onReturn, QObject* context, std::function<void(bool)> answered);
}  // namespace mirovan
