#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QUuid>

#include "app/model/TxSort.h"
#include "engine/records/Issue.h"

class QVBoxLayout;

namespace mirovan {
class AppModel;
class StepScheduler;
class TransactionsSection;

/// The review of one file with a result: header, banner, totals card, issues, columns bar and the
/// transactions, in one scroll area whose transactions header stays pinned at the top. It owns
/// the review state (search, sort, flashing line, issues expansion), which survives every update
/// of the same file; a new view starts afresh.
class ResultsView : public QScrollArea {
    Q_OBJECT
public:
    /// The delayed steps of "Show" go through `scheduler`, which drops those of a view that is gone.
    ResultsView(AppModel& model, QUuid id, StepScheduler& scheduler, QWidget* parent = nullptr);

    /// The issues list's "Show": empties the search, flashes the issue's line, scrolls it to the
    /// middle after 50 ms and ends the flash after 3 s. An issue without a line changes nothing.
    void showIssue(const Issue& issue);

    [[nodiscard]] const std::string& search() const { return m_search; }
    [[nodiscard]] TxSort sort() const { return m_sort; }
    [[nodiscard]] std::optional<std::int64_t> flash() const { return m_flash; }
    [[nodiscard]] bool showAllIssues() const { return m_showAllIssues; }
    [[nodiscard]] TransactionsSection& section() const { return *m_section; }
    /// The scroll to a line while it runs, else none.
    [[nodiscard]] QPropertyAnimation* scrollAnimation() const { return m_animation; }

    static constexpr int scrollDelay = 50;
    static constexpr int flashDuration = 3000;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void orderTabStops();
    void rebuildBlocks();
    void scheduleRebuild();
    void refreshSection();
    void placeHeader();
    /// Brings the transactions header, with its search field, to the top when it is below the pane.
    void revealSectionHeader();
    void scrollToTransaction(std::int64_t transactionID);

    AppModel& m_model;
    QUuid m_id;
    StepScheduler& m_scheduler;
    std::string m_search;
    TxSort m_sort = TxSort::statement;
    std::optional<std::int64_t> m_flash;
    bool m_showAllIssues = false;
    bool m_rebuildPending = false;
    QWidget* m_content;
    QWidget* m_blocks;
    QVBoxLayout* m_blocksLayout;
    TransactionsSection* m_section;
    QPointer<QPropertyAnimation> m_animation;
};
}  // namespace mirovan
