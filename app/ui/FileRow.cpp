/*
 * Shows one file as a row with its elided name and, below it, either progress while the file is
 * read or a status badge otherwise. setFile picks between the two and creates or deletes the
 * widgets, while setProgress and setSelected update whichever exists. The selection is remembered,
 * so a widget created later starts out with the right colours.
 */
#include "app/ui/FileRow.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/model/AppTexts.h"
#include "app/model/FileStatus.h"
#include "app/model/QtText.h"
#include "app/model/SidebarRows.h"
#include "app/ui/Labels.h"
#include "app/ui/StatusViews.h"
#include "app/ui/Symbol.h"

namespace mirovan {
namespace {
// Margins, spacing and the small progress bar over the caption line.
constexpr int rowExtraHeight = 22;
}  // namespace

FileRow::FileRow(const StatementFile& file, const std::optional<ConversionProgress>& progress,
                 QWidget* parent)
    : QWidget(parent),
      m_name(Labels::textLabel(QString(), this)),
      m_lines(new QVBoxLayout()),
      m_cancel(new QToolButton(this)) {
    setObjectName("sidebar.row");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(6);
    m_lines->setSpacing(3);
    m_lines->addWidget(m_name);
    layout->addLayout(m_lines, 1);
    layout->addWidget(m_cancel, 0, Qt::AlignVCenter);
    m_name->setMinimumWidth(1);
    // The Ignored policy and the tiny minimum let the layout size the label without regard to its
    // text, so a long name cannot widen the row. The filter then elides the name anew when the
    // label's width changes.
    m_name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_name->installEventFilter(this);

    m_cancel->setObjectName("sidebar.cancelFile");
    m_cancel->setAutoRaise(true);
    m_cancel->setToolTip(text(AppTexts::stopReadingThisFile));
    m_cancel->setIcon(
        symbolIcon("xmark.circle.fill", tintColor(BadgeContent::Tint::secondary, palette()), {32}));
    connect(m_cancel, &QToolButton::clicked, this, &FileRow::cancelRequested);
    // One height for every state, so a row never jumps and the list never lays itself out again.
    setFixedHeight(rowHeight(fontMetrics()));
    setFile(file, progress);
}

// Two text lines plus the fixed extra: a font height of 16 gives 2 * 16 + 22 = 54.
int FileRow::rowHeight(const QFontMetrics& metrics) { return metrics.height() * 2 + rowExtraHeight; }

void FileRow::setFile(const StatementFile& file, const std::optional<ConversionProgress>& progress) {
    // Stored first, because setProgress later reads the phase from this copy.
    m_file = file;
    m_fullName = QString::fromStdString(file.url.filename().string());
    elideName();
    setAccessibleName(QString::fromStdString(SidebarRows::accessibleName(file)));
    const bool reading = SidebarRows::isReading(file.phase);
    m_cancel->setVisible(reading);
    m_cancel->setAccessibleName(
        QString::fromStdString(AppTexts::cancelReadingFile(file.url.filename().string())));
    if (reading) {
        // The pointer is cleared as the badge is deleted, so setSelected never meets a stale one.
        // Deleting the widget also takes it out of the layout.
        delete std::exchange(m_badge, nullptr);
        if (m_progress == nullptr) {
            m_progress = new ProgressInfo(file.phase, progress, this);
            m_progress->label()->setObjectName("sidebar.progress");
            m_progress->pagesDone()->setObjectName("sidebar.pagesDone");
            m_progress->setSelected(m_selected);
            m_lines->addWidget(m_progress);
        }
        m_progress->display(file.phase, progress);
        return;
    }
    delete std::exchange(m_progress, nullptr);
    // An unchanged status keeps its badge; a different one gets a new badge, which takes over the
    // row's selection.
    if (m_badge == nullptr || m_badge->status() != fileStatus(file)) {
        delete std::exchange(m_badge, nullptr);
        m_badge = new StatusBadge(fileStatus(file), this);
        m_badge->setSelected(m_selected);
        m_lines->addWidget(m_badge);
    }
}

void FileRow::setSelected(bool selected) {
    m_selected = selected;
    if (m_badge != nullptr) m_badge->setSelected(selected);
    if (m_progress != nullptr) m_progress->setSelected(selected);
    // In the list the label takes the view's base background, so it draws in the Text role.
    const QColor color =
        palette().color(QPalette::Active, selected ? QPalette::HighlightedText : QPalette::Text);
    Labels::setTextColor(*m_name, color);
}

void FileRow::setProgress(const std::optional<ConversionProgress>& progress) {
    // A report that arrives when the file is no longer being read finds no progress widget and is
    // dropped.
    if (m_progress != nullptr) m_progress->display(m_file.phase, progress);
}

bool FileRow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_name && event->type() == QEvent::Resize) elideName();
    // The event is passed on, so the label still handles its own resize.
    return QWidget::eventFilter(watched, event);
}

void FileRow::elideName() {
    // Cut in the middle, so the start of the name and its extension stay readable.
    const int width = std::max(m_name->width(), 1);
    m_name->setText(m_name->fontMetrics().elidedText(m_fullName, Qt::ElideMiddle, width));
}
}  // namespace mirovan
