#pragma once

#include <QScrollArea>
#include <QUuid>

class QListView;
class QStandardItemModel;

namespace mirovan {
class AppModel;
class IssuesList;
class TxRowDelegate;

/// The review blocks of one file stacked in a scroll area: header, banner, totals card, issues,
/// columns bar and the transactions in a read-only list. Redrawn whenever the file changes.
class ResultsStack : public QScrollArea {
    Q_OBJECT
public:
    ResultsStack(AppModel& model, QUuid id, QWidget* parent = nullptr);

    /// Redraws every block from the file's current record now.
    void rebuild();

private:
    void scheduleRebuild();

    AppModel& m_model;
    QUuid m_id;
    bool m_showAllIssues = false;
    bool m_rebuildPending = false;  // survives rebuilds while this file stays shown
    TxRowDelegate* m_delegate;
    QStandardItemModel* m_rows;
};
}  // namespace mirovan
