/*
 * Keeps one file's review on screen while its record changes. The blocks above the transactions
 * are replaced on each change, in a call queued once per burst of signals, while the transactions
 * section stays and is only asked to display again with the current search, sort and flash. The
 * section's header is placed by hand in viewport coordinates after scrolling, moves and resizes,
 * which pins it to the top. Showing an issue sets the shared flash, then schedules the scroll and
 * the end of the flash.
 */
#include "app/ui/ResultsView.h"

#include <algorithm>

#include <QCoreApplication>
#include <QEvent>
#include <QPropertyAnimation>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/model/AppModel.h"
#include "app/model/ReviewRows.h"
#include "app/model/StepScheduler.h"
#include "app/model/TxListModel.h"
#include "app/ui/ColumnsBar.h"
#include "app/ui/HeaderInfo.h"
#include "app/ui/IssuesList.h"
#include "app/ui/TotalsCard.h"
#include "app/ui/TransactionsSection.h"

namespace mirovan {
namespace {
constexpr int blockSpacing = 16;
constexpr int margin = 20;
constexpr int scrollMilliseconds = 250;
}  // namespace

ResultsView::ResultsView(AppModel& model, QUuid id, StepScheduler& scheduler, QWidget* parent)
    : QScrollArea(parent),
      m_model(model),
      m_id(id),
      m_scheduler(scheduler),
      m_content(new QWidget),
      m_blocks(new QWidget(m_content)),
      m_blocksLayout(new QVBoxLayout(m_blocks)) {
    setObjectName(QStringLiteral("detail.results"));
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_content->setObjectName(QStringLiteral("detail.resultsContent"));
    auto* stack = new QVBoxLayout(m_content);
    stack->setContentsMargins(margin, margin, margin, margin);
    stack->setSpacing(blockSpacing);
    m_blocksLayout->setContentsMargins(0, 0, 0, 0);
    m_blocksLayout->setSpacing(blockSpacing);
    stack->addWidget(m_blocks);
    // The section scrolls with the content but is also given the viewport, in whose coordinates
    // placeHeader positions its header.
    m_section = new TransactionsSection(m_model, m_id, *viewport(), m_content);
    stack->addWidget(m_section);
    stack->addStretch(1);
    setWidget(m_content);

    // Search and sort redraw the section alone; the blocks above do not depend on them and are
    // left standing.
    connect(m_section, &TransactionsSection::searchEdited, this, [this](const QString& search) {
        m_search = search.toStdString();
        refreshSection();
    });
    connect(m_section, &TransactionsSection::sortChosen, this, [this](TxSort sort) {
        m_sort = sort;
        refreshSection();
    });
    connect(m_section, &TransactionsSection::searchFocused, this, &ResultsView::revealSectionHeader);
    connect(&m_model, &AppModel::fileChanged, this, [this](const QUuid& changed) {
        if (changed == m_id) scheduleRebuild();
    });
    // The open editor belongs to the base being replaced, so it closes without saving what was
    // typed.
    connect(&m_model, &AppModel::baseReplaced, this, [this](const QUuid& changed) {
        if (changed == m_id) m_section->closeEditorWithoutSaving();
    });
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &ResultsView::placeHeader);
    // The header's place depends on these three widgets, and not each of their moves or resizes
    // changes the scroll bar's value, so they are watched as well.
    m_content->installEventFilter(this);
    m_section->installEventFilter(this);
    viewport()->installEventFilter(this);
    rebuildBlocks();
}

void ResultsView::scheduleRebuild() {
    // The blocks are replaced after the click that asked for it has finished with its button.
    if (m_rebuildPending) return;
    m_rebuildPending = true;
    QMetaObject::invokeMethod(this, &ResultsView::rebuildBlocks, Qt::QueuedConnection);
}

// Replaces the blocks but never the section, so its list and search field outlive the update.
// Without a file or result it returns before touching anything, and the last blocks stay shown.
void ResultsView::rebuildBlocks() {
    m_rebuildPending = false;
    const auto file = m_model.file(m_id);
    if (!file || !file->result) return;
    // Working in the list (an edit just saved), the lines keep their place on screen while the blocks
    // above them change height, so the next click lands on the line it aims at.
    const QWidget* focus = window()->focusWidget();
    // The first build, called from the constructor, finds no blocks and so leaves the scroll
    // position alone.
    const bool keepLines = m_blocksLayout->count() > 0 && focus != nullptr && m_section->isAncestorOf(focus);
    // Read before the old blocks go, as the reference for the scroll correction at the end.
    const int sectionTop = m_section->y();
    while (auto* item = m_blocksLayout->takeAt(0)) {
        if (auto* old = item->widget()) {
            // Deletion waits for the event loop, so the old block is hidden now; otherwise it
            // would still be drawn among the new ones.
            old->hide();
            old->deleteLater();
        }
        delete item;
    }
    const ConversionResult& result = *file->result;
    AppModel& model = m_model;
    const QUuid id = m_id;
    m_blocksLayout->addWidget(new HeaderInfo(
        file->url.filename().string(), result.info, [&model] { model.exportSelected(); }, m_blocks));
    if (file->banner) {
        m_blocksLayout->addWidget(new Banner(
            *file->banner, [&model, id] { model.dismissBanner(id); }, m_blocks));
    }
    m_blocksLayout->addWidget(
        new TotalsCard(result, static_cast<std::int64_t>(file->edits.size()), m_blocks));
    m_blocksLayout->addWidget(new IssuesList(
        result.issues,
        m_showAllIssues,
        [this](bool expanded) {
            m_showAllIssues = expanded;
            scheduleRebuild();
        },
        [this](const Issue& issue) { showIssue(issue); },
        [result = file->result](const Issue& issue) {
            return issueTargetTransaction(issue.transactionID, issue.rowIndex, result->transactions)
                .has_value();
        },
        m_blocks));
    if (!result.table.columns.empty())
        m_blocksLayout->addWidget(new ColumnsBar(m_model, m_id, result, m_blocks));
    orderTabStops();
    refreshSection();
    if (keepLines) {
        // New blocks would show on the next turn of the event loop; the lines' new place counts now.
        for (int index = 0; index < m_blocksLayout->count(); ++index) {
            if (QWidget* block = m_blocksLayout->itemAt(index)->widget()) block->show();
        }
        m_content->layout()->activate();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        // Scrolling by the section's shift cancels it: if the section moves from 400 to 460 and
        // the bar stood at 300, it goes to 360, and the section's top stays 100 above... the same
        // distance from the pane's top.
        verticalScrollBar()->setValue(verticalScrollBar()->value() + m_section->y() - sectionTop);
    }
}

void ResultsView::orderTabStops() {
    // The blocks are made anew after the transactions section, so by creation they would come after
    // it; Tab goes down the pane as it is shown: header, totals, issues, columns, then the section.
    QWidget* previous = this;
    for (int index = 0; index < m_blocksLayout->count(); ++index) {
        QWidget* block = m_blocksLayout->itemAt(index)->widget();
        if (block == nullptr) continue;
        QList<QWidget*> stops{block};
        stops += block->findChildren<QWidget*>();
        for (QWidget* stop : stops) {
            // The focus policy is a set of flags, so this also accepts widgets that take the focus
            // by Tab and by click; labels and frames without the flag are left out of the chain.
            if ((stop->focusPolicy() & Qt::TabFocus) == 0) continue;
            QWidget::setTabOrder(previous, stop);
            previous = stop;
        }
    }
}

void ResultsView::refreshSection() {
    m_section->display(m_search, m_sort, m_flash);
    placeHeader();
}

void ResultsView::showIssue(const Issue& issue) {
    const auto file = m_model.file(m_id);
    if (!file || !file->result) return;
    const auto target =
        issueTargetTransaction(issue.transactionID, issue.rowIndex, file->result->transactions);
    if (!target) return;
    // A search could be hiding the issue's line, and a hidden line can be neither flashed nor
    // scrolled to.
    m_search.clear();
    m_flash = target;
    refreshSection();
    const std::int64_t id = *target;
    m_scheduler.schedule(scrollDelay, *this, [this, id] { scrollToTransaction(id); });
    m_scheduler.schedule(flashDuration, *this, [this, id] {
        if (m_flash != id) return;
        m_flash.reset();
        refreshSection();
    });
}

void ResultsView::scrollToTransaction(std::int64_t transactionID) {
    const auto position = m_section->rows().position(transactionID);
    // The line can have gone in the delay since the issue was chosen, through a new search or a
    // changed file; then nothing scrolls.
    if (!position || !m_section->list()->isVisible()) return;
    // The list may have grown since the search was emptied: lay the content out first.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    auto* list = m_section->list();
    const QRect row = list->visualRect(m_section->rows().index(*position));
    const int centre = list->viewport()->mapTo(m_content, row.center()).y();
    QScrollBar* bar = verticalScrollBar();
    // Half a pane above the line's centre puts the line in the middle. With a pane of 600, a
    // centre at 1000 gives 700, while a centre at 200 gives -100, which is clamped to the bar's
    // minimum.
    const int target = std::clamp(centre - viewport()->height() / 2, bar->minimum(), bar->maximum());
    // Two animations must not drive the same bar. Stopping the old one also deletes it, and the
    // guarded pointer becomes null by itself when one ends.
    if (m_animation) m_animation->stop();
    m_animation = new QPropertyAnimation(bar, "value", this);
    m_animation->setDuration(scrollMilliseconds);
    m_animation->setStartValue(bar->value());
    m_animation->setEndValue(target);
    m_animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void ResultsView::revealSectionHeader() {
    // The header is pinned once the section reaches the top; below the pane it has to be scrolled to,
    // up to the top, so the lines a search finds show under it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const int top = m_section->mapTo(viewport(), QPoint(0, 0)).y();
    // Nothing moves while the whole header fits. In a pane of 600 with a header of 40, a section
    // top at 560 stays, and one at 580 scrolls down by 580; the bar limits the value to its range.
    if (top + m_section->headerHeight() <= viewport()->height()) return;
    verticalScrollBar()->setValue(verticalScrollBar()->value() + top);
}

void ResultsView::placeHeader() {
    QWidget* header = m_section->header();
    const QPoint natural = m_section->mapTo(viewport(), QPoint(0, 0));
    const int height = m_section->headerHeight();
    const int bottom = natural.y() + m_section->height();
    // The header sits at the section's top, stops at 0 when that scrolls past, and is pushed out
    // by the section's end. For a section 1000 high and a header of 40, a natural top of -300
    // gives 0, and one of -980 leaves the bottom at 20 and gives -20.
    const int top = std::min(std::max(natural.y(), 0), bottom - height);
    header->setGeometry(natural.x(), top, m_section->width(), height);
    header->raise();
    header->show();
}

bool ResultsView::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::LayoutRequest: placeHeader(); break;
        default: break;
    }
    // The event is observed, not consumed: QScrollArea needs the resizes of its own widget to
    // update the scroll bars.
    return QScrollArea::eventFilter(watched, event);
}
}  // namespace mirovan
