#pragma once

#include <map>
#include <memory>
#include <set>
#include <vector>

#include <QUuid>
#include <QWidget>

#include "app/model/StatementFile.h"

class QLabel;
class QListWidget;
class QListWidgetItem;
class QMenu;
class QPushButton;

namespace mirovan {
class AppModel;
class FileRow;

/// The left column: one row per file of the model, "No files yet" while there are none, and a
/// footer with the count and the bulk buttons.
class SidebarView : public QWidget {
    Q_OBJECT
public:
    explicit SidebarView(AppModel& model, QWidget* parent = nullptr);

    [[nodiscard]] QListWidget* list() const { return m_list; }
    /// The row widget of a file; none while the row is far from the shown part of the list.
    [[nodiscard]] FileRow* row(const QUuid& id) const;
    [[nodiscard]] QLabel* emptyText() const { return m_empty; }
    /// A row's context menu, for the file as it was when the row was built.
    [[nodiscard]] std::unique_ptr<QMenu> contextMenu(const StatementFile& file);
    /// Removes exactly the highlighted rows; with none highlighted, the model's selected file.
    void removeSelected();

private:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void syncRows();
    void takeRow(std::size_t row);
    /// Gives the rows on screen (and a margin) their row widget and takes it from the others.
    void attachShownRows();
    void updateRow(const QUuid& id);
    void updateProgress(const QUuid& id);
    void updateFooter();
    /// Highlights the model's file alone: the model chose it (an add, a removal), not the user here.
    void showChosenFile();
    /// Keeps a highlight of several rows that holds the model's file; otherwise highlights that file.
    void showSelection();
    void takeSelection();
    void markSelectedRows();
    void showContextMenu(const QPoint& position);

    AppModel& m_model;
    QListWidget* m_list;
    QLabel* m_empty;
    QWidget* m_footer;
    QLabel* m_count;
    QPushButton* m_cancelAll;
    QPushButton* m_clearAll;
    std::vector<QUuid> m_order;  // the listed files, in row order
    std::map<QUuid, QListWidgetItem*> m_items;
    std::set<QUuid> m_marked;    // the rows drawn as selected
    std::set<QUuid> m_attached;  // the rows that have a row widget
    static constexpr int attachMargin = 32;
    bool m_takingSelection = false;  // the model's selection is being set from the list
};
}  // namespace mirovan
