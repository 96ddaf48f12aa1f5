#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QListView>
#include <QPointer>
#include <QUuid>
#include <QWidget>

#include "app/model/StatementFile.h"
#include "app/model/TransactionsLogic.h"
#include "app/model/TxRowsIndex.h"
#include "app/model/TxSort.h"
#include "app/ui/EditingRow.h"
#include "app/ui/TxRowDelegate.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;

namespace mirovan {
class AppModel;
class TxListModel;

/// The list of shown lines: no scroll bars, as tall as its rows, with its own keys and clicks.
class TransactionsList : public QListView {
    Q_OBJECT
public:
    explicit TransactionsList(QWidget* parent = nullptr);

    /// Makes the selected line the current one, whose focus assistive technology follows, and tells
    /// it when another line becomes selected. The view's own selection stays unused.
    void followSelection(std::optional<std::int64_t> transactionID);

signals:
    void clicked(std::int64_t transactionID);
    void doubleClicked(std::int64_t transactionID);
    void contextMenuAsked(std::int64_t transactionID, const QPoint& globalPosition);
    /// Up or Down (-1, +1); always consumed.
    void arrowPressed(int delta);
    /// Return; the receiver says whether it took it.
    void returnPressed(bool* handled);
    /// The rows' accessibility actions "Edit" and "Undo edit".
    void editAsked(std::int64_t transactionID);
    void undoEditAsked(std::int64_t transactionID);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    /// The list never scrolls itself: the wheel scrolls the results around it.
    void wheelEvent(QWheelEvent* event) override;

private:
    [[nodiscard]] std::optional<std::int64_t> transactionAt(const QPoint& position) const;
    /// Asks for the selected line's menu below that line, as Shift+F10 and the menu key do; false
    /// without a selected line.
    bool askMenuForSelection();

    std::optional<std::int64_t> m_selectedTx;
};

/// The transactions of one file: a header (title, shown count, undo-all, search, sort and the column
/// headings) and the searchable, sortable, editable list. The search text, the sort and the flashing
/// line belong to the results view, which passes them in; the section keeps the edited and the
/// selected line. Its header lives on `headerHost` so the results view can pin it.
class TransactionsSection : public QWidget {
    Q_OBJECT
public:
    TransactionsSection(AppModel& model, QUuid id, QWidget& headerHost, QWidget* parent = nullptr);
    ~TransactionsSection() override;

    /// Redraws from the file's current record with the results view's state.
    void display(const std::string& search, TxSort sort, std::optional<std::int64_t> flash);
    /// Ends editing without saving: the file's base result was replaced, so the typed texts belong to
    /// whatever line now has that id.
    void closeEditorWithoutSaving();

    [[nodiscard]] QWidget* header() const { return m_header; }
    /// The header's height at the section's present width.
    [[nodiscard]] int headerHeight() const;
    [[nodiscard]] TransactionsList* list() const { return m_list; }
    [[nodiscard]] QLineEdit* searchField() const { return m_searchField; }
    [[nodiscard]] const SectionSelection& selection() const { return m_selection; }
    [[nodiscard]] const TxListModel& rows() const { return *m_rows; }
    /// The open editing row, if any.
    [[nodiscard]] EditingRow* editor() const { return m_editor; }
    /// The context menu of a line: "Edit…" and, for an edited line, "Undo Edit".
    [[nodiscard]] QMenu* makeContextMenu(std::int64_t transactionID, QWidget* parent);

signals:
    void searchEdited(const QString& search);
    void sortChosen(TxSort sort);
    /// The search field took the focus: it must be brought into view.
    void searchFocused();

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildHeader();
    /// Keeps room above the list for the header pinned over it.
    void placeSpacer();
    void refresh();
    void scheduleRefresh();
    void select(std::int64_t transactionID);
    void edit(std::int64_t transactionID);
    void undoEdit(std::int64_t transactionID);
    /// Gives the rows and the column headings the same cell widths.
    void applyWidths(const TxColumns::Widths& widths);
    void syncEditor(bool reset);
    QWidget* makeEditor(QWidget* parent, std::int64_t transactionID);
    void endEditing();

    AppModel& m_model;
    QUuid m_id;
    StatementFile m_file;
    std::string m_searchText;
    TxSort m_sort = TxSort::statement;
    std::optional<std::int64_t> m_flash;
    SectionSelection m_selection;
    std::optional<EditingRow::Typed> m_restore;  // typed texts carried into a remade editing row
    bool m_refreshPending = false;
    bool m_editingStarted = false;  // the user just asked to edit: the new editing row takes the focus

    QPointer<QWidget> m_header;  // a child of the header host, gone with it when the host goes first
    QLabel* m_title = nullptr;
    QLabel* m_shown = nullptr;
    QPushButton* m_undoEdits = nullptr;
    QLineEdit* m_searchField = nullptr;
    QToolButton* m_clear = nullptr;
    QComboBox* m_sortPicker = nullptr;
    QToolButton* m_dateHeading = nullptr;
    QWidget* m_dateCell = nullptr;
    QLabel* m_pageHeading = nullptr;
    QLabel* m_amountHeading = nullptr;
    QLabel* m_balanceHeading = nullptr;
    QString m_longestMoney;  // of the current result's lines
    QWidget* m_spacer;
    QLabel* m_noTransactions;
    QLabel* m_noMatch;
    TransactionsList* m_list;
    TxListModel* m_rows;
    TxRowDelegate* m_delegate;
    std::shared_ptr<const TxRowsIndex> m_lines;  // the current result's lines, searchable
    QPointer<EditingRow> m_editor;
    std::optional<std::int64_t> m_editorID;
};
}  // namespace mirovan
