/*
 * Shows one statement file as a stack of pages and switches between them as the file's state
 * changes. The constructor builds the reading, cancelled and error pages once and keeps them; the
 * results view is made on demand in setFile. Data flows one way: setFile derives the state from
 * the file, fills the matching page and raises it. The buttons only call the model with the file's
 * id, and the page changes when setFile is called again.
 */
#include "app/ui/DetailView.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/model/AppModel.h"
#include "app/model/AppTexts.h"
#include "app/model/QtText.h"
#include "app/model/StepScheduler.h"
#include "app/ui/Labels.h"
#include "app/ui/ResultsView.h"
#include "app/ui/ReviewSymbols.h"
#include "app/ui/Symbol.h"

namespace mirovan {

namespace {
constexpr int barWidth = 260;
// QProgressBar counts in whole numbers, so a fraction is shown in thousandths.
constexpr int barRange = 1000;
constexpr int errorWidth = 440;
constexpr int largeSymbol = 40;

StepScheduler& programScheduler() {
    // One scheduler serves every view made without its own. It is built at the first call and
    // lives until the program ends, so the reference a view keeps in m_scheduler stays valid.
    static TimerScheduler scheduler;
    return scheduler;
}

/// A page whose one container sits in the middle of the whole pane.
QWidget* centredPage(QWidget*& container, int spacing, QVBoxLayout*& stack) {
    // The page starts without a parent; addWidget in the constructor hands it to the stacked
    // widget, which owns it from then on. The equal stretches above and below the container keep
    // it in the middle at any height.
    auto* page = new QWidget;
    auto* outer = new QVBoxLayout(page);
    outer->addStretch(1);
    container = new QWidget(page);
    stack = new QVBoxLayout(container);
    stack->setSpacing(spacing);
    stack->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(container, 0, Qt::AlignHCenter);
    outer->addStretch(1);
    return page;
}
}  // namespace

DetailView::DetailView(AppModel& model, const StatementFile& file, QWidget* parent, StepScheduler* scheduler)
    : QStackedWidget(parent),
      m_model(model),
      m_id(file.id),
      m_scheduler(scheduler != nullptr ? *scheduler : programScheduler()) {
    setObjectName(QStringLiteral("detail.pane"));
    m_reading = buildReading();
    // buildEnded sets the label pointer passed as its first argument, so m_cancelledText and
    // m_errorText are usable only after these calls.
    m_cancelled = buildEnded(m_cancelledText, "slash.circle", ReviewSymbols::color(Tint::secondary), nullptr);
    m_error = buildEnded(
        m_errorText, "exclamationmark.triangle", ReviewSymbols::color(Tint::orange), "detail.error");
    m_errorText->setFixedWidth(errorWidth);
    m_cancelledText->setWordWrap(false);  // one line: only the error text wraps
    addWidget(m_reading);
    addWidget(m_cancelled);
    addWidget(m_error);
    // This comes last because setFile writes to the labels and raises the pages made above.
    setFile(file);
}

QWidget* DetailView::buildReading() {
    QWidget* container = nullptr;
    QVBoxLayout* stack = nullptr;
    QWidget* page = centredPage(container, 12, stack);
    container->setObjectName(QStringLiteral("detail.loading"));
    m_bar = new QProgressBar(container);
    m_bar->setTextVisible(false);
    m_bar->setFixedWidth(barWidth);
    m_readingText = new QLabel(container);
    m_readingText->setTextFormat(Qt::PlainText);
    Labels::makeSecondary(*m_readingText);
    m_pageCounter = Labels::secondaryLabel(QString(), container);
    m_pageCounter->setTextFormat(Qt::PlainText);
    m_pagesDone = Labels::secondaryLabel(QString(), container);
    m_pagesDone->setTextFormat(Qt::PlainText);
    m_pagesDone->setObjectName(QStringLiteral("detail.pagesDone"));
    auto* cancel = new QPushButton(text(AppTexts::cancel), container);
    cancel->setObjectName(QStringLiteral("sidebar.cancelFile.detail"));
    connect(cancel, &QPushButton::clicked, this, [this] { m_model.cancel(m_id); });
    stack->addWidget(m_bar, 0, Qt::AlignHCenter);
    stack->addWidget(m_readingText, 0, Qt::AlignHCenter);
    // One line, so that the Cancel button stays put when the pages done appear.
    auto* counters = new QHBoxLayout;
    counters->setSpacing(12);
    counters->addWidget(m_pageCounter);
    counters->addWidget(m_pagesDone);
    stack->addLayout(counters);
    stack->setAlignment(counters, Qt::AlignHCenter);
    stack->addWidget(cancel, 0, Qt::AlignHCenter);
    return page;
}

// Builds the page shared by the cancelled and error states: symbol, message, then Try Again and
// Remove. The message starts empty and is filled by setFile; `message` is an output, and a null
// `identifier` leaves the container without an object name.
QWidget* DetailView::buildEnded(QLabel*& message, std::string_view symbol, const QColor& color,
                                const char* identifier) {
    QWidget* container = nullptr;
    QVBoxLayout* stack = nullptr;
    QWidget* page = centredPage(container, 10, stack);
    if (identifier != nullptr) container->setObjectName(QString::fromLatin1(identifier));
    auto* icon = new SymbolView(symbol, color, container);
    icon->setFixedSize(largeSymbol, largeSymbol);
    icon->setAccessibleName(QString());
    message = new QLabel(container);
    message->setTextFormat(Qt::PlainText);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    auto* buttons = new QHBoxLayout;
    auto* retry = new QPushButton(text(AppTexts::tryAgain), container);
    auto* remove = new QPushButton(text(AppTexts::remove), container);
    connect(retry, &QPushButton::clicked, this, [this] { m_model.retry(m_id); });
    connect(remove, &QPushButton::clicked, this, [this] { m_model.remove(m_id); });
    buttons->addWidget(retry);
    buttons->addWidget(remove);
    stack->addWidget(icon, 0, Qt::AlignHCenter);
    stack->addWidget(message, 0, Qt::AlignHCenter);
    stack->addLayout(buttons);
    stack->setAlignment(buttons, Qt::AlignHCenter);
    return page;
}

// Expects the file this view was made for. m_id is not updated here, so another file's content
// would appear while the buttons and the results view still used the old id.
void DetailView::setFile(const StatementFile& file) {
    m_state = detailState(file);
    if (m_state != DetailState::results && m_results) {
        // Another state in between: the next results view starts afresh.
        removeWidget(m_results);
        m_results->hide();
        m_results->deleteLater();
        // deleteLater leaves the view alive until control returns to the event loop, which matters
        // if this call began in one of its own signals. The QPointer clears itself only on
        // destruction, so without this line the check further down could find the dying view and
        // show it again.
        m_results = nullptr;
    }
    switch (m_state) {
        case DetailState::reading: {
            const auto found = m_model.progress().find(file.id);
            // A file without an entry in the progress map yields an empty report, and
            // readingContent decides what to show for it.
            const auto report = found == m_model.progress().end() ? std::optional<ConversionProgress>()
                                                                  : std::optional(found->second);
            const ReadingContent content = readingContent(file, report);
            if (content.fraction) {
                // Setting the range also ends a busy display left by an earlier call. A fraction
                // of 0.25 then gives the value 250, and the cast drops whatever is left below one
                // thousandth.
                m_bar->setRange(0, barRange);
                m_bar->setValue(static_cast<int>(*content.fraction * barRange));
            } else {
                // A range of 0 to 0 turns the bar into a busy indicator, for reading whose
                // fraction is not known.
                m_bar->setRange(0, 0);
            }
            m_readingText->setText(text(content.text));
            m_pageCounter->setText(text(content.pageCounter.value_or("")));
            // A missing counter is emptied and hidden as well, so the other one is centred alone
            // in the row and no old count remains.
            m_pageCounter->setVisible(content.pageCounter.has_value());
            m_pagesDone->setText(text(content.pagesDone.value_or("")));
            m_pagesDone->setVisible(content.pagesDone.has_value());
            setCurrentWidget(m_reading);
            return;
        }
        case DetailState::cancelled:
            m_cancelledText->setText(text(cancelledText(file)));
            setCurrentWidget(m_cancelled);
            return;
        case DetailState::error:
            m_errorText->setText(text(errorText(file)));
            setCurrentWidget(m_error);
            return;
        case DetailState::results: break;
    }
    // An existing view is raised as it is, and nothing from `file` is passed to it. This keeps its
    // own state across repeated calls while the file stays in the results state.
    if (!m_results) {
        m_results = new ResultsView(m_model, m_id, m_scheduler, this);
        addWidget(m_results);
    }
    setCurrentWidget(m_results);
}
}  // namespace mirovan
