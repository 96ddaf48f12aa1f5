#pragma once

#include <QPointer>
#include <QStackedWidget>
#include <QUuid>

#include "app/model/DetailContent.h"
#include "app/model/StatementFile.h"
#include "app/ui/ResultsView.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace mirovan {
class AppModel;
class StepScheduler;

/// The selected file's pane in one of four states: reading (with Cancel), cancelled and error (with
/// Try Again and Remove), and results. It keeps no state of its own beyond the results view, which
/// is kept while the state stays "results" and made afresh after any other state.
class DetailView : public QStackedWidget {
    Q_OBJECT
public:
    /// `scheduler`: the results view's delayed steps; none uses the program's timers.
    DetailView(AppModel& model, const StatementFile& file, QWidget* parent = nullptr,
               StepScheduler* scheduler = nullptr);

    [[nodiscard]] QUuid fileID() const { return m_id; }
    /// The same file changed: shows its new state in place.
    void setFile(const StatementFile& file);

    [[nodiscard]] DetailState state() const { return m_state; }
    [[nodiscard]] ResultsView* results() const { return m_results; }
    [[nodiscard]] QProgressBar* progressBar() const { return m_bar; }

private:
    QWidget* buildReading();
    QWidget* buildEnded(QLabel*& message, std::string_view symbol, const QColor& color,
                        const char* identifier);

    AppModel& m_model;
    QUuid m_id;
    StepScheduler& m_scheduler;
    DetailState m_state = DetailState::reading;
    QWidget* m_reading;
    QWidget* m_cancelled;
    QWidget* m_error;
    QProgressBar* m_bar = nullptr;
    QLabel* m_readingText = nullptr;
    QLabel* m_pageCounter = nullptr;
    QLabel* m_pagesDone = nullptr;
    QLabel* m_cancelledText = nullptr;
    QLabel* m_errorText = nullptr;
    QPointer<ResultsView> m_results;
};
}  // namespace mirovan
