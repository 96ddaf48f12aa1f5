#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include <QAbstractListModel>

#include "app/model/ReviewBlocks.h"
#include "engine/records/Transaction.h"

namespace mirovan {
/// One shown line: the transaction and how it is marked.
struct TxRowItem {
    Transaction tx;
    RowState state;
};

/// The shown lines of the transactions list, filtered and sorted, one item per line.
class TxListModel final : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        transactionIDRole = Qt::UserRole + 1,  // the transaction's id
        flaggedRole,
        editedRole,
        flashingRole,
        selectedRole,
        pageRole,             // the page shown, or nothing without a page column
        rowIdentifierRole,    // "tx-" and the id: where the results view scrolls to
        txRowIdentifierRole,  // "detail.txRow"
    };

    using QAbstractListModel::QAbstractListModel;

    /// Shows these lines. The same lines in the same order only change their marks, so an open
    /// editor stays; otherwise the model is reset. True when it was reset.
    bool setRows(std::vector<TxRowItem> rows);
    [[nodiscard]] const std::vector<TxRowItem>& rows() const { return m_rows; }
    /// The position of the line with this transaction id, or none when it is not shown.
    [[nodiscard]] std::optional<int> position(std::int64_t transactionID) const;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<TxRowItem> m_rows;
};
}  // namespace mirovan
