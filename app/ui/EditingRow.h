#pragma once

#include <functional>

#include <QFrame>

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

protected:
    void showEvent(QShowEvent* event) override;

private:
    Transaction m_tx;
    DateOrder m_order;
    std::function<void(const TxEdit&)> m_commit;
    std::function<void()> m_cancel;
    QLineEdit* m_date;
    QLineEdit* m_description;
    QLineEdit* m_amount;
    QLabel* m_caption;
};
}  // namespace mirovan
