/*
 * Turns a new set of shown lines into the Qt model signals that tell it apart from the old set.
 * Callers go through setRows, which compares the new rows with the held ones, tries a removal,
 * then an insertion, then a layout change, and takes over the marks last. extraRuns finds the runs
 * for the first two attempts. The reading methods go from a row to a position in m_positions and
 * from there to a transaction in m_index, so those two members must be replaced together when the
 * result changes.
 */
#include "app/model/TxListModel.h"

#include <algorithm>
#include <utility>

#include "app/model/AppTexts.h"
#include "app/model/QtText.h"

namespace mirovan {
namespace {
/// The runs of `longer` that are not in `shorter`, as first and last rows of `longer`; none when
/// `shorter` is not a subsequence of `longer` or the runs are too many to signal one by one.
std::optional<std::vector<std::pair<int, int>>> extraRuns(const std::vector<std::uint32_t>& longer,
                                                          const std::vector<std::uint32_t>& shorter) {
    std::vector<std::pair<int, int>> runs;
    std::size_t matched = 0;
    // Each row of `longer` either matches the next unmatched entry of `shorter` or belongs to a
    // run. With `longer` 5 7 8 9 and `shorter` 5 9, rows 1 and 2 are extra and form the single run
    // (1, 2).
    for (std::size_t row = 0; row < longer.size(); ++row) {
        if (matched < shorter.size() && longer[row] == shorter[matched]) {
            ++matched;
            continue;
        }
        const int at = static_cast<int>(row);
        if (!runs.empty() && runs.back().second == at - 1) {
            runs.back().second = at;
        } else {
            // Checked only before a new run is opened: 32 runs pass, the 33rd gives none, and an
            // open run may grow to any length.
            if (runs.size() == TxListModel::maxRangeSignals) return std::nullopt;
            runs.emplace_back(at, at);
        }
    }
    // Entries left unmatched mean that `shorter` holds a line `longer` lacks, or holds its lines
    // in another order.
    if (matched != shorter.size()) return std::nullopt;
    return runs;
}
}  // namespace

TxListModel::Change TxListModel::setRows(std::shared_ptr<const TxRowsIndex> lines,
                                         std::vector<std::uint32_t> positions, TxRowMarks marks) {
    if (lines != m_index) {
        // m_index is null until the first result arrives, and sameLinesAs reads through it, so the
        // null test has to come first.
        if (!m_index || !sameLinesAs(*lines, positions)) {
            beginResetModel();
            m_index = std::move(lines);
            m_positions = std::move(positions);
            m_marks = std::move(marks);
            endResetModel();
            return Change::reset;
        }
        // Another result with the same lines: every line is drawn again, as its flags may differ.
        m_index = std::move(lines);
        // Equal lines may sit at other positions in the new result, so the old positions must not
        // be kept with the new index.
        m_positions = std::move(positions);
        m_marks = std::move(marks);
        if (!m_positions.empty()) emit dataChanged(index(0), index(rowCount() - 1));
        return Change::marks;
    }
    // Positions can be compared as plain numbers here because both lists point into the same
    // result.
    if (positions == m_positions) {
        if (marks == m_marks) return Change::nothing;
        changeMarks(std::move(marks));
        return Change::marks;
    }
    // takeOut and putBack leave m_positions untouched when they return false, so the next attempt
    // still starts from the old rows.
    if (!takeOut(positions) && !putBack(positions)) relayout(std::move(positions));
    // Comes after the rows are in place, as changeMarks looks up the marked lines in m_positions.
    changeMarks(std::move(marks));
    return Change::rows;
}

bool TxListModel::sameLinesAs(const TxRowsIndex& lines, const std::vector<std::uint32_t>& positions) const {
    // Lists of different length compare unequal. The transactions themselves are compared, each
    // looked up in its own result.
    return std::equal(m_positions.begin(),
                      m_positions.end(),
                      positions.begin(),
                      positions.end(),
                      [&](std::uint32_t mine, std::uint32_t theirs) {
                          return m_index->transaction(mine) == lines.transaction(theirs);
                      });
}

void TxListModel::changeMarks(TxRowMarks marks) {
    // The new marks are stored before any signal goes out, because views answer dataChanged by
    // asking for the data again.
    const TxRowMarks before = std::exchange(m_marks, std::move(marks));
    if (m_positions.empty() || before == m_marks) return;
    // These two can alter any number of lines, so the whole list is signalled at once.
    if (before.edited != m_marks.edited || before.showPage != m_marks.showPage) {
        emit dataChanged(index(0), index(rowCount() - 1));
        return;
    }
    // Only the flashing and the selected line can have changed: those lines are drawn again.
    for (const auto& id : {before.flash, m_marks.flash, before.selected, m_marks.selected}) {
        if (!id) continue;
        // A marked line that is not shown has no row and is skipped. When the selection moves from
        // id 4 to id 9, both lines are signalled if shown.
        if (const auto row = position(*id)) emit dataChanged(index(*row), index(*row));
    }
}

bool TxListModel::takeOut(const std::vector<std::uint32_t>& positions) {
    const auto runs = extraRuns(m_positions, positions);
    if (!runs) return false;
    // From the end, so the rows of the runs still to come stay where they are.
    for (auto run = runs->rbegin(); run != runs->rend(); ++run) {
        beginRemoveRows({}, run->first, run->second);
        // Qt counts the last row as part of the run, while erase stops before its end, hence the +
        // 1: run (1, 2) erases rows 1 and 2.
        m_positions.erase(m_positions.begin() + run->first, m_positions.begin() + run->second + 1);
        endRemoveRows();
    }
    return true;
}

bool TxListModel::putBack(const std::vector<std::uint32_t>& positions) {
    // The arguments are swapped against takeOut, so the runs are rows of the new list and also
    // tell which entries to copy from it.
    const auto runs = extraRuns(positions, m_positions);
    if (!runs) return false;
    // From the start: before each run the list already holds the new rows above it.
    for (const auto& [first, last] : *runs) {
        beginInsertRows({}, first, last);
        m_positions.insert(
            m_positions.begin() + first, positions.begin() + first, positions.begin() + last + 1);
        endInsertRows();
    }
    return true;
}

// The fallback for a new order, for lines both gone and added, and for too many runs.
void TxListModel::relayout(std::vector<std::uint32_t> positions) {
    // Views may create persistent indexes while handling this signal, so the held ones are read
    // only after it.
    emit layoutAboutToBeChanged();
    // Rows the views hold on to (the current line, an open editor) follow their line or go.
    const QModelIndexList held = persistentIndexList();
    QModelIndexList moved;
    moved.reserve(held.size());
    for (const QModelIndex& old : held) {
        const std::uint32_t line = m_positions[static_cast<std::size_t>(old.row())];
        const auto found = std::find(positions.begin(), positions.end(), line);
        moved.push_back(found == positions.end() ? QModelIndex()
                                                 : index(static_cast<int>(found - positions.begin())));
    }
    m_positions = std::move(positions);
    changePersistentIndexList(held, moved);
    emit layoutChanged();
}

const Transaction& TxListModel::transaction(int row) const {
    // Neither lookup checks its range, so `row` must be a row of the list; data tests this before
    // it calls.
    return m_index->transaction(m_positions[static_cast<std::size_t>(row)]);
}

RowState TxListModel::state(int row) const {
    const Transaction& tx = transaction(row);
    // An empty flash or selected equals no id, so it marks no line. A stored page 0 is shown as 1.
    return RowState{.flagged = m_index->flagged().contains(tx.id),
                    .edited = m_marks.edited.contains(tx.id),
                    .flashing = m_marks.flash == tx.id,
                    .selected = m_marks.selected == tx.id,
                    .page = m_marks.showPage ? std::optional<std::int64_t>(tx.page + 1) : std::nullopt};
}

std::vector<std::int64_t> TxListModel::transactionIDs() const {
    std::vector<std::int64_t> ids;
    ids.reserve(m_positions.size());
    for (const std::uint32_t line : m_positions) ids.push_back(m_index->transaction(line).id);
    return ids;
}

std::optional<int> TxListModel::position(std::int64_t transactionID) const {
    for (std::size_t row = 0; row < m_positions.size(); ++row) {
        if (m_index->transaction(m_positions[row]).id == transactionID) return static_cast<int>(row);
    }
    return std::nullopt;
}

int TxListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_positions.size());
}

Qt::ItemFlags TxListModel::flags(const QModelIndex& index) const {
    // Qt::ItemIsSelectable is left out: the selected line is a mark passed to setRows, not a
    // selection held by a view.
    return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsEditable : Qt::NoItemFlags;
}

QVariant TxListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount()) return {};
    const Transaction& tx = transaction(index.row());
    switch (role) {
        case Qt::DisplayRole: return text(tx.description);
        case Qt::AccessibleTextRole: return text(rowAccessibleLabel(tx, state(index.row())));
        case Qt::AccessibleDescriptionRole: return text(AppTexts::doubleClickToEdit);
        case Qt::ToolTipRole:
            // A line without a mark gives an empty value, and so no tooltip.
            if (const auto mark = rowMark(state(index.row()))) return text(mark->tooltip);
            return {};
        case transactionIDRole: return static_cast<qlonglong>(tx.id);
        case flaggedRole: return state(index.row()).flagged;
        case editedRole: return state(index.row()).edited;
        case flashingRole: return state(index.row()).flashing;
        case selectedRole: return state(index.row()).selected;
        case pageRole: {
            const auto page = state(index.row()).page;
            return page ? QVariant(static_cast<qlonglong>(*page)) : QVariant();
        }
        case rowIdentifierRole: return QStringLiteral("tx-%1").arg(tx.id);
        case txRowIdentifierRole: return text(txRowIdentifier);
        default: return {};
    }
}
}  // namespace mirovan
