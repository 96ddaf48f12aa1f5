#pragma once

#include <vector>

#include <QStandardItemModel>
#include <QStyledItemDelegate>

#include "app/model/ReviewBlocks.h"
#include "engine/records/Transaction.h"

namespace mirovan {
/// One shown line: the transaction and how it is marked.
struct TxRowItem {
    Transaction tx;
    RowState state;
};

/// The item roles a transaction row carries besides its accessible label.
enum TxRowRole {
    txRowIndexRole = Qt::UserRole + 1,  // position in the delegate's rows
    txRowIdentifierRole,                // "detail.txRow"
    txRowScrollIdentifierRole,          // "tx-" and the id
};

/// Draws transaction rows: cells, mark, background and leading bar. Rows are items of a model
/// that `fill` writes, so they carry their label, hint and identifier as item roles.
class TxRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    /// Replaces the rows and the items of `model` with them.
    void fill(QStandardItemModel& model, std::vector<TxRowItem> rows);
    [[nodiscard]] const std::vector<TxRowItem>& rows() const { return m_rows; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    [[nodiscard]] QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    std::vector<TxRowItem> m_rows;
};
}  // namespace mirovan
