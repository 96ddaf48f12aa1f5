#pragma once

#include <QMessageBox>
#include <QString>
#include <QWidget>

namespace mirovan {
/// A window-modal dialog over `parent` that deletes itself once closed.
template <typename Dialog>
Dialog* sheet(QWidget& parent) {
    auto* dialog = new Dialog(&parent);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    return dialog;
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
}  // namespace mirovan
