/*
 * Exposes the transactions list to assistive technology as a one-column table whose children are
 * its lines. The list's interface makes a row interface when a position is first asked for,
 * registers it with Qt and keeps its id, so later questions about that position get the same
 * object. Rows hold only the list and a position and read names, selection and ids from the model
 * at each call. Actions travel the other way, as queued signals of the list. Any model change
 * other than changed data discards the row interfaces, which are then made again on demand.
 */
#include "app/ui/TxListAccessible.h"

#include <optional>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QHash>
#include <QPointer>
#include <QWindow>

#include "app/model/QtText.h"
#include "app/model/TransactionsLogic.h"
#include "app/model/TxListModel.h"
#include "app/ui/TransactionsSection.h"

namespace mirovan {
namespace {
/// One line of the list by its position. Everything is read from the model when asked, so the line
/// stays true while the model only changes marks, and after a reset it reads the new line there.
class TxRowInterface final : public QAccessibleInterface,
                             public QAccessibleActionInterface,
                             public QAccessibleTableCellInterface {
public:
    TxRowInterface(TransactionsList* list, int row) : m_list(list), m_row(row) {}

    [[nodiscard]] int row() const { return m_row; }
    [[nodiscard]] const TransactionsList* list() const { return m_list; }

    // Guards the methods that read the model. The list pointer turns null when the list is
    // destroyed, and a position past the end, such as row 5 of a model shrunk to 5 rows, no longer
    // names a line.
    bool isValid() const override {
        return m_list && m_list->model() != nullptr && m_row < m_list->model()->rowCount();
    }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return m_list ? m_list->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override {
        return m_list ? QAccessible::queryAccessibleInterface(m_list.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text kind) const override {
        if (!isValid()) return {};
        switch (kind) {
            case QAccessible::Name: {
                // The spoken text comes first; a line whose model gives none is named by its
                // displayed text.
                const QString name = index().data(Qt::AccessibleTextRole).toString();
                return name.isEmpty() ? index().data(Qt::DisplayRole).toString() : name;
            }
            case QAccessible::Description: return index().data(Qt::AccessibleDescriptionRole).toString();
            default: return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override {
        if (!isValid()) return {};
        // The view gives the rectangle in viewport coordinates, while accessibility wants screen
        // ones. With the viewport's corner at (100, 200) on screen, a line at (0, 48) is reported
        // at (100, 248).
        return m_list->visualRect(index()).translated(m_list->viewport()->mapToGlobal(QPoint(0, 0)));
    }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QAccessible::State state() const override {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        // The section's selected line, not the view's selection, which the list leaves unused.
        state.selectable = true;
        state.selected = index().data(TxListModel::selectedRole).toBool();
        state.focusable = true;
        // Both parts are needed: the current line stays set while the focus is elsewhere, for
        // example in a field of the editing row.
        state.focused = m_list->hasFocus() && m_list->currentIndex() == index();
        const QRect listArea(m_list->mapToGlobal(QPoint(0, 0)), m_list->size());
        // Tested against the list's own rectangle on screen, so a line lying wholly outside it
        // counts as invisible even while the list is shown.
        state.invisible = !m_list->isVisible() || !listArea.intersects(rect());
        return state;
    }

    // With several base classes, each cast yields a different address. The caller gets a bare
    // pointer, so it must be cast here to exactly the interface asked for.
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::ActionInterface) return static_cast<QAccessibleActionInterface*>(this);
        if (type == QAccessible::TableCellInterface) return static_cast<QAccessibleTableCellInterface*>(this);
        return nullptr;
    }

    QStringList actionNames() const override {
        QStringList names;
        // The qualification is needed: the member text() would otherwise hide the namespace's
        // function.
        for (const RowAction action : rowActions) names << mirovan::text(rowActionName(action));
        return names;
    }
    // Names that are not row actions fall back to Qt's own translations.
    QString localizedActionName(const QString& name) const override {
        if (const auto action = rowActionNamed(name.toStdString()))
            return mirovan::text(rowActionLabel(*action));
        return QAccessibleActionInterface::localizedActionName(name);
    }
    void doAction(const QString& name) override {
        const auto action = rowActionNamed(name.toStdString());
        if (!action || !isValid()) return;
        // Read now rather than in the queued call: by then this position may hold another line,
        // while the id still names the one the user meant.
        const std::int64_t transactionID = index().data(TxListModel::transactionIDRole).toLongLong();
        // Once the caller is done with this interface: the change may reset the list, which deletes it.
        TransactionsList* list = m_list.data();
        // The list is also the call's context object, so Qt drops the pending call if the list is
        // destroyed first.
        QMetaObject::invokeMethod(
            list,
            [list, transactionID, action = *action] {
                if (action == RowAction::edit) {
                    emit list->editAsked(transactionID);
                } else {
                    emit list->undoEditAsked(transactionID);
                }
            },
            Qt::QueuedConnection);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

    bool isSelected() const override { return state().selected; }
    QList<QAccessibleInterface*> columnHeaderCells() const override { return {}; }
    QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
    int columnIndex() const override { return 0; }
    int rowIndex() const override { return m_row; }
    int columnExtent() const override { return 1; }
    int rowExtent() const override { return 1; }
    QAccessibleInterface* table() const override { return parent(); }

private:
    // Dereferences the list and its model unchecked; call it only after isValid() has returned
    // true.
    [[nodiscard]] QModelIndex index() const { return m_list->model()->index(m_row, 0); }

    QPointer<TransactionsList> m_list;
    int m_row;
};

/// The list: a one-column table of its lines, each line one child.
class TxListInterface final : public QAccessibleWidget, public QAccessibleTableInterface {
public:
    explicit TxListInterface(TransactionsList* list) : QAccessibleWidget(list, QAccessible::List) {}
    // The row interfaces are registered separately with Qt and would not go with this object, so
    // they are deleted here.
    ~TxListInterface() override { forgetRows(); }

    QString text(QAccessible::Text kind) const override {
        // As the item views answer: the list's name stands for its value too.
        if (kind == QAccessible::Description) return list()->accessibleDescription();
        return list()->accessibleName();
    }
    int childCount() const override { return rowCount(); }
    // Returns the registered interface for a position or makes one. Registering hands ownership to
    // Qt's cache, so callers must not delete the result.
    QAccessibleInterface* child(int index) const override {
        if (index < 0 || index >= rowCount()) return nullptr;
        if (const auto found = m_rowIDs.constFind(index); found != m_rowIDs.cend())
            return QAccessible::accessibleInterface(*found);
        auto* row = new TxRowInterface(list(), index);
        m_rowIDs.insert(index, QAccessible::registerAccessibleInterface(row));
        return row;
    }
    // Answers -1 for anything but a still valid line of this very list, including null, for which
    // the cast gives null.
    int indexOfChild(const QAccessibleInterface* child) const override {
        const auto* row = dynamic_cast<const TxRowInterface*>(child);
        return row != nullptr && row->list() == list() && row->isValid() ? row->row() : -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override {
        const QModelIndex index = list()->indexAt(list()->viewport()->mapFromGlobal(QPoint(x, y)));
        return index.isValid() ? child(index.row()) : nullptr;
    }
    QAccessibleInterface* focusChild() const override {
        if (list()->hasFocus() && list()->currentIndex().isValid())
            return child(list()->currentIndex().row());
        return QAccessibleWidget::focusChild();  // a field of the open editing row
    }
    void* interface_cast(QAccessible::InterfaceType type) override {
        if (type == QAccessible::TableInterface) return static_cast<QAccessibleTableInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QAccessibleInterface* caption() const override { return nullptr; }
    QAccessibleInterface* summary() const override { return nullptr; }
    QAccessibleInterface* cellAt(int row, int column) const override {
        return column == 0 ? child(row) : nullptr;
    }
    int selectedCellCount() const override { return static_cast<int>(selectedRows().size()); }
    QList<QAccessibleInterface*> selectedCells() const override {
        QList<QAccessibleInterface*> cells;
        // With one column, a selected line is exactly one selected cell.
        for (const int row : selectedRows()) cells << child(row);
        return cells;
    }
    QString columnDescription(int) const override { return {}; }
    QString rowDescription(int) const override { return {}; }
    int selectedColumnCount() const override { return 0; }
    int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
    int columnCount() const override { return 1; }
    int rowCount() const override { return list()->model() ? list()->model()->rowCount() : 0; }
    QList<int> selectedColumns() const override { return {}; }
    // Asks the model about every line, because the selection is kept there as a role and not in
    // the view's selection model.
    QList<int> selectedRows() const override {
        QList<int> rows;
        for (int row = 0; row < rowCount(); ++row) {
            if (isRowSelected(row)) rows << row;
        }
        return rows;
    }
    bool isColumnSelected(int) const override { return false; }
    bool isRowSelected(int row) const override {
        return list()->model() && list()->model()->index(row, 0).data(TxListModel::selectedRole).toBool();
    }
    // The selection moves only with the keys and the mouse, as the view's own selection did.
    bool selectRow(int) override { return false; }
    bool selectColumn(int) override { return false; }
    bool unselectRow(int) override { return false; }
    bool unselectColumn(int) override { return false; }

    // Changed data keeps the interfaces, since they read the model afresh. Inserted or removed
    // lines and resets shift what a position means, so all are dropped, not just those affected.
    void modelChange(QAccessibleTableModelChangeEvent* event) override {
        // The lines moved: assistive technology asks for them afresh instead of keeping old ones.
        if (event->modelChangeType() != QAccessibleTableModelChangeEvent::DataChanged) forgetRows();
    }

private:
    [[nodiscard]] TransactionsList* list() const { return static_cast<TransactionsList*>(widget()); }
    void forgetRows() {
        // Deletes each interface as well as its registration; a row pointer obtained earlier must
        // not be used afterwards.
        for (const QAccessible::Id id : std::as_const(m_rowIDs)) QAccessible::deleteAccessibleInterface(id);
        m_rowIDs.clear();
    }

    // Registered ids by line position. Mutable because child() is const yet fills it on first
    // request.
    mutable QHash<int, QAccessible::Id> m_rowIDs;
};
}  // namespace

// Has the form of an accessibility factory for Qt: null for other objects leaves them to other
// factories or Qt's defaults. The class name is ignored in favour of the cast, which accepts
// subclasses too.
QAccessibleInterface* txListAccessible(const QString&, QObject* object) {
    if (auto* list = qobject_cast<TransactionsList*>(object)) return new TxListInterface(list);
    return nullptr;
}
}  // namespace mirovan
