/*
 * Draws a file's state as a progress bar with captions or as a small badge. progressDisplay and
 * badgeContent decide what is shown, and the widgets here turn that into labels, bars, symbols and
 * colours. ProgressInfo can be given new values through display, while a StatusBadge is built for
 * one status. Both switch to the highlight's colours and back through setSelected.
 */
#include "app/ui/StatusViews.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QResizeEvent>
#include <QVBoxLayout>

#include "app/model/ProgressText.h"
#include "app/ui/Labels.h"
#include "app/ui/Symbol.h"

namespace mirovan {
namespace {
// Steps of a determinate bar: a share of 0.5 becomes the value 500.
constexpr int barRange = 1000;
constexpr int smallBarHeight = 6;
constexpr int miniBarHeight = 4;
constexpr int miniBarWidth = 24;
constexpr int captionSpacing = 6;

QProgressBar* makeBar(QWidget* parent, int height) {
    auto* bar = new QProgressBar(parent);
    bar->setTextVisible(false);
    bar->setFixedHeight(height);
    return bar;
}
}  // namespace

QColor tintColor(BadgeContent::Tint tint, const QPalette& palette) {
    // Without a default case a compiler can warn when a new tint is not handled; a value outside
    // the enum gives an invalid colour.
    switch (tint) {
        case BadgeContent::Tint::green: return QColor(0x1e, 0x8e, 0x3e);
        case BadgeContent::Tint::red: return QColor(0xd9, 0x30, 0x25);
        case BadgeContent::Tint::orange: return QColor(0xe3, 0x74, 0x00);
        case BadgeContent::Tint::secondary: return Labels::secondaryColor(palette);
    }
    return {};
}

ProgressInfo::ProgressInfo(FilePhase phase, const std::optional<ConversionProgress>& progress,
                           QWidget* parent)
    : QWidget(parent),
      m_bar(makeBar(this, smallBarHeight)),
      m_label(Labels::textLabel(QString(), this)),
      m_pagesDone(Labels::textLabel(QString(), this)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_bar);
    auto* line = new QHBoxLayout;
    line->setSpacing(captionSpacing);
    line->addWidget(m_label, 0, Qt::AlignLeading);
    line->addStretch();
    line->addWidget(m_pagesDone, 0, Qt::AlignTrailing);
    // The count never widens the row: it shows only where the row has room for it.
    m_pagesDone->setMinimumWidth(1);
    layout->addLayout(line);
    for (QLabel* caption : {m_label, m_pagesDone}) {
        caption->setFont(Labels::scaledFont(font(), 0.85));
        Labels::setTextColor(*caption, tintColor(BadgeContent::Tint::secondary, palette()));
    }
    // Comes after the fonts are set, because the fit check measures the labels with them.
    display(phase, progress);
}

void ProgressInfo::display(FilePhase phase, const std::optional<ConversionProgress>& progress) {
    const ProgressDisplay shown = progressDisplay(phase, progress);
    m_label->setText(QString::fromStdString(shown.text));
    m_pagesDone->setText(QString::fromStdString(shown.pagesDone.value_or("")));
    // Kept apart from the label's visibility, so that a count hidden for lack of room can return
    // when the row grows.
    m_hasPagesDone = shown.pagesDone.has_value();
    showPagesDoneWhereTheyFit();
    switch (shown.bar) {
        case ProgressDisplay::Bar::none: m_bar->hide(); break;
        case ProgressDisplay::Bar::indeterminate:
            // An empty range from 0 to 0 puts a QProgressBar into its busy state, so the
            // determinate case has to set the range again.
            m_bar->setRange(0, 0);
            m_bar->show();
            break;
        case ProgressDisplay::Bar::determinate:
            m_bar->setRange(0, barRange);
            // The cast cuts off the fraction: 0.4567 gives 456.
            m_bar->setValue(static_cast<int>(shown.value * barRange));
            m_bar->show();
            break;
    }
}

void ProgressInfo::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    showPagesDoneWhereTheyFit();
}

// Works from size hints, which do not depend on the current width. With a label of 120 and a count
// of 60, 120 + 6 + 60 = 186 are needed: the count shows at width 186 and is hidden at 185.
void ProgressInfo::showPagesDoneWhereTheyFit() {
    const int needed = m_label->sizeHint().width() + captionSpacing + m_pagesDone->sizeHint().width();
    m_pagesDone->setVisible(m_hasPagesDone && needed <= width());
}

void ProgressInfo::setSelected(bool selected) {
    // The Active group is named outright, so the text keeps the same highlight colour when the
    // window loses focus.
    const QColor color = selected ? palette().color(QPalette::Active, QPalette::HighlightedText)
                                  : tintColor(BadgeContent::Tint::secondary, palette());
    Labels::setTextColor(*m_label, color);
    Labels::setTextColor(*m_pagesDone, color);
}

StatusBadge::StatusBadge(FileStatus status, QWidget* parent)
    : QWidget(parent), m_status(status), m_label(Labels::textLabel(QString(), this)) {
    const BadgeContent content = badgeContent(status);
    const QColor color = tintColor(content.tint, palette());
    // Kept so that setSelected can return to the tint after a highlight.
    m_color = color;
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    m_label->setFont(Labels::scaledFont(font(), 0.85));
    m_label->setText(QString::fromUtf8(content.title.data(), static_cast<qsizetype>(content.title.size())));
    Labels::setTextColor(*m_label, color);
    // A status without a symbol gets a busy bar instead, so one of the two is built and
    // setSelected has to test m_symbol for null.
    if (content.symbol.empty()) {
        m_spinner = makeBar(this, miniBarHeight);
        m_spinner->setRange(0, 0);
        m_spinner->setFixedWidth(miniBarWidth);
        layout->addWidget(m_spinner, 0, Qt::AlignVCenter);
    } else {
        m_symbol = new SymbolView(content.symbol, color, this);
        // The symbol takes the label's smaller font so that both follow the same text size.
        m_symbol->setFont(m_label->font());
        layout->addWidget(m_symbol, 0, Qt::AlignVCenter);
    }
    layout->addWidget(m_label, 0, Qt::AlignVCenter);
    layout->addStretch();
}

// Recolours the label and, if there is one, the symbol; the busy bar keeps its look.
void StatusBadge::setSelected(bool selected) {
    const QColor color = selected ? palette().color(QPalette::Active, QPalette::HighlightedText) : m_color;
    Labels::setTextColor(*m_label, color);
    // On the highlight a filled symbol turns light, so its mark takes the highlight's colour.
    if (m_symbol != nullptr)
        m_symbol->setColor(color,
                           selected ? palette().color(QPalette::Active, QPalette::Highlight) : Qt::white);
}
}  // namespace mirovan
