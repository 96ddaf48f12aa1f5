#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include <QAbstractListModel>

#include "app/model/ReviewBlocks.h"
#include "app/model/TxRowsIndex.h"
#include "engine/records/Transaction.h"

namespace mirovan {
/// How the shown lines are marked, besides the flagged ones the result itself names.
struct TxRowMarks {
    std::set<std::int64_t> edited{};
    std::optional<std::int64_t> flash{};
    std::optional<std::int64_t> selected{};
    bool showPage = false;
    friend bool operator==(const TxRowMarks&, const TxRowMarks&) = default;
};

/// The shown lines of the transactions list, filtered and sorted: positions into one result's
/// transactions, which the model shares and never copies.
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
    /// What `setRows` told the views.
    enum class Change { nothing, marks, rows, reset };
    /// Above this many runs of lines taken out or put back, one layout change says it instead.
    static constexpr std::size_t maxRangeSignals = 32;

    using QAbstractListModel::QAbstractListModel;

    /// Shows the lines at `positions` of the index's result, marked by `marks`, and tells the views
    /// only what changed: changed marks as changed lines; lines the search took out or put back as
    /// removed or inserted runs (one layout change when there are many, or the order changed), so
    /// the lines still shown keep their editor and the current line. Another result whose shown
    /// lines differ resets the model.
    Change setRows(std::shared_ptr<const TxRowsIndex> lines, std::vector<std::uint32_t> positions,
                   TxRowMarks marks);

    [[nodiscard]] const Transaction& transaction(int row) const;
    [[nodiscard]] RowState state(int row) const;
    /// The shown lines' transaction ids, in list order.
    [[nodiscard]] std::vector<std::int64_t> transactionIDs() const;
    /// The position of the line with this transaction id, or none when it is not shown.
    [[nodiscard]] std::optional<int> position(std::int64_t transactionID) const;

    [[nodiscard]] int rowCount(const QModelIndex& parent = {}) const override;
    [[nodiscard]] QVariant data(const QModelIndex& index, int role) const override;
    [[nodiscard]] Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    [[nodiscard]] bool sameLinesAs(const TxRowsIndex& lines,
                                   const std::vector<std::uint32_t>& positions) const;
    void changeMarks(TxRowMarks marks);
    [[nodiscard]] bool takeOut(const std::vector<std::uint32_t>& positions);
    [[nodiscard]] bool putBack(const std::vector<std::uint32_t>& positions);
    void relayout(std::vector<std::uint32_t> positions);

    std::shared_ptr<const TxRowsIndex> m_index;
    std::vector<std::uint32_t> m_positions;
    TxRowMarks m_marks;
};
}  // namespace mirovan
