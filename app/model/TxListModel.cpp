#include "app/model/TxListModel.h"

#include <algorithm>

#include "app/model/AppTexts.h"
#include "app/model/QtText.h"

namespace mirovan {
namespace {
bool sameLines(const std::vector<TxRowItem>& a, const std::vector<TxRowItem>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const TxRowItem& x, const TxRowItem& y) {
        return x.tx == y.tx;
    });
}
}  // namespace

bool TxListModel::setRows(std::vector<TxRowItem> rows) {
    if (sameLines(m_rows, rows)) {
        m_rows = std::move(rows);
        if (!m_rows.empty()) emit dataChanged(index(0), index(static_cast<int>(m_rows.size()) - 1));
        return false;
    }
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
    return true;
}

std::optional<int> TxListModel::position(std::int64_t transactionID) const {
    const auto found = std::find_if(
        m_rows.begin(), m_rows.end(), [&](const TxRowItem& row) { return row.tx.id == transactionID; });
    if (found == m_rows.end()) return std::nullopt;
    return static_cast<int>(found - m_rows.begin());
}

int TxListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_rows.size());
}

Qt::ItemFlags TxListModel::flags(const QModelIndex& index) const {
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsEditable : Qt::NoItemFlags;
}

QVariant TxListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= m_rows.size())
        return {};
    const auto& [tx, state] = m_rows[static_cast<std::size_t>(index.row())];
    switch (role) {
        case Qt::DisplayRole: return text(tx.description);
        case Qt::AccessibleTextRole: return text(rowAccessibleLabel(tx, state));
        case Qt::AccessibleDescriptionRole: return text(AppTexts::doubleClickToEdit);
        case Qt::ToolTipRole:
            if (const auto mark = rowMark(state)) return text(mark->tooltip);
            return {};
        case transactionIDRole: return static_cast<qlonglong>(tx.id);
        case flaggedRole: return state.flagged;
        case editedRole: return state.edited;
        case flashingRole: return state.flashing;
        case selectedRole: return state.selected;
        case pageRole: return state.page ? QVariant(static_cast<qlonglong>(*state.page)) : QVariant();
        case rowIdentifierRole: return QStringLiteral("tx-%1").arg(tx.id);
        case txRowIdentifierRole: return text(txRowIdentifier);
        default: return {};
    }
}
}  // namespace mirovan
