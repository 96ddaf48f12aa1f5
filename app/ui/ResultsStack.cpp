/*
 * Shows one file's review as a column of widgets that is thrown away and built again on each
 * change. The model's signals and the issues list's expansion ask for a rebuild, which is queued
 * and runs once on a later turn of the event loop. The delegate, the row model and the expansion
 * flag belong to the scroll area, not to the column, so they carry over from one build to the
 * next.
 */
#include "app/ui/ResultsStack.h"

#include <QListView>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "app/model/AppModel.h"
#include "app/model/ReviewRows.h"
#include "app/ui/ColumnsBar.h"
#include "app/ui/HeaderInfo.h"
#include "app/ui/IssuesList.h"
#include "app/ui/TotalsCard.h"
#include "app/ui/TxRowDelegate.h"

namespace mirovan {
ResultsStack::ResultsStack(AppModel& model, QUuid id, QWidget* parent)
    : QScrollArea(parent),
      m_model(model),
      m_id(id),
      m_delegate(new TxRowDelegate(this)),
      m_rows(new QStandardItemModel(this)) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    connect(&m_model, &AppModel::fileChanged, this, [this](const QUuid& changed) {
        if (changed == m_id) scheduleRebuild();
    });
    // This signal names no file, so it always asks for a rebuild, while fileChanged is filtered by
    // id.
    connect(&m_model, &AppModel::filesChanged, this, &ResultsStack::scheduleRebuild);
    rebuild();
}

void ResultsStack::scheduleRebuild() {
    // The blocks are replaced after the click that asked for it has finished with its button.
    if (m_rebuildPending) return;
    // Several requests before the event loop runs again cost one rebuild: of three changes in a
    // row, the first queues the call and the other two return above.
    m_rebuildPending = true;
    QMetaObject::invokeMethod(this, &ResultsStack::rebuild, Qt::QueuedConnection);
}

void ResultsStack::rebuild() {
    // Cleared first, so a change reported during the rebuild queues another one instead of being
    // lost.
    m_rebuildPending = false;
    auto* content = new QWidget;
    auto* stack = new QVBoxLayout(content);
    stack->setSpacing(16);
    const auto file = m_model.file(m_id);
    // A file that is gone or has no result yet leaves an empty pane, not the blocks of an earlier
    // state.
    if (!file || !file->result) {
        stack->addStretch(1);
        setWidget(content);
        return;
    }
    const ConversionResult& result = *file->result;
    const QUuid id = m_id;
    AppModel& model = m_model;
    stack->addWidget(new HeaderInfo(
        file->url.filename().string(), result.info, [&model] { model.exportSelected(); }, content));
    if (file->banner) {
        stack->addWidget(new Banner(
            *file->banner, [&model, id] { model.dismissBanner(id); }, content));
    }
    stack->addWidget(new TotalsCard(result, static_cast<std::int64_t>(file->edits.size()), content));
    // "Show" has no line to go to until the transactions section exists.
    stack->addWidget(new IssuesList(
        result.issues,
        m_showAllIssues,
        [this](bool expanded) {
            m_showAllIssues = expanded;
            scheduleRebuild();
        },
        [](const Issue&) {},
        content));
    if (!result.table.columns.empty()) stack->addWidget(new ColumnsBar(m_model, m_id, result, content));

    const auto flagged = flaggedTransactionIDs(result);
    std::vector<TxRowItem> rows;
    for (const auto& tx : result.transactions) {
        // The row carries both marks independently: a transaction can be flagged by an issue and
        // edited by the user at once.
        rows.push_back(
            {tx, RowState{.flagged = flagged.contains(tx.id), .edited = file->edits.contains(tx.id)}});
    }
    auto* list = new QListView(content);
    list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list->setItemDelegate(m_delegate);
    m_delegate->fill(*m_rows, std::move(rows));
    list->setModel(m_rows);
    list->setMinimumHeight(240);
    stack->addWidget(list, 1);
    // The scroll area deletes its previous widget here, and with it the old blocks and list.
    setWidget(content);
}
}  // namespace mirovan
