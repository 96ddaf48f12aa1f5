#pragma once

#include <cstdint>
#include <functional>
#include <optional>

#include <QFrame>
#include <QString>

#include "app/model/TxEdit.h"
#include "engine/records/DateOrder.h"
#include "engine/records/Transaction.h"

class QLabel;
class QLineEdit;

namespace mirovan {
/// The line being edited: date, description and amount fields, Save and Cancel.
class EditingRow : public QFrame {
    Q_OBJECT
public:
    EditingRow(const Transaction& tx, DateOrder order, std::function<void(const TxEdit&)> commit,
               std::function<void()> cancel, QWidget* parent = nullptr);

    /// Reads the fields; commits a valid edit, else shows the message and keeps the texts.
    void save();

    /// What the user typed and the message shown, so a row made anew for the same line goes on
    /// where this one stood.
    struct Typed {
        QString date;
        QString description;
        QString amount;
        std::optional<QString> error;
        QString focusedField;  // the object name of the field with the focus, else empty
    };
    [[nodiscard]] Typed typed() const;
    void restore(const Typed& typed);
    /// Whether showing the row puts the focus into the date field (true unless told otherwise).
    void setTakesFocusOnShow(bool takes) { m_focusOnShow = takes ? QStringLiteral("edit.date") : QString(); }
    [[nodiscard]] std::int64_t transactionID() const { return m_tx.id; }

protected:
    void showEvent(QShowEvent* event) override;
    /// Return and Escape end with this row: they never reach the list around it.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showError(const QString& message);

    Transaction m_tx;
    DateOrder m_order;
    std::function<void(const TxEdit&)> m_commit;
    std::function<void()> m_cancel;
    QLineEdit* m_date;
    QLineEdit* m_description;
    QLineEdit* m_amount;
    QLabel* m_caption;
    std::optional<QString> m_error;
    QString m_focusOnShow = QStringLiteral("edit.date");  // the field that takes the focus when shown
};
}  // namespace mirovan
