/*
 * Builds the top of a statement's page, and a notice strip that can be dismissed. Both widgets are
 * put together once, in their constructors, and have no way to update, so other contents need a
 * new widget. Buttons only call the function handed in; what happens next is up to the caller.
 */
#include "app/ui/HeaderInfo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/model/AppTexts.h"
#include "app/model/QtText.h"
#include "app/model/ReviewBlocks.h"
#include "app/ui/FlowLayout.h"
#include "app/ui/Labels.h"
#include "app/ui/ReviewSymbols.h"
#include "app/ui/ReviewWidgets.h"

namespace mirovan {
namespace {
constexpr int factSpacing = 32;
}  // namespace

// The title and facts share one block that takes the spare width, while the button keeps its own
// size at the top right. `onExport` must hold a function, since calling an empty std::function
// throws.
HeaderInfo::HeaderInfo(const std::string& fileName, const StatementInfo& info, std::function<void()> onExport,
                       QWidget* parent)
    : QWidget(parent) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);

    auto* block = new QWidget(this);
    block->setObjectName(QStringLiteral("detail.header"));
    const auto facts = headerFacts(fileName, info);
    // Grows in the loop below into one sentence for screen readers: the title, then ", label
    // value" for each fact.
    QString spoken = text(headerTitle(fileName, info));
    auto* stack = new QVBoxLayout(block);
    stack->setContentsMargins(0, 0, 0, 0);
    auto* title = ReviewWidgets::wrappingHeadingLabel(text(headerTitle(fileName, info)), block);
    title->setFont(Labels::scaledFont(title->font(), 1.6));
    stack->addWidget(title);
    // The facts keep their natural widths and wrap onto another line in a narrow window, so a value
    // is shortened only when it is wider than the whole pane.
    auto* factsRow = new FlowLayout(factSpacing, 6);
    for (const auto& fact : facts) {
        auto* factBox = new QWidget(block);
        auto* factStack = new QVBoxLayout(factBox);
        factStack->setContentsMargins(0, 0, 0, 0);
        factStack->addWidget(Labels::secondaryLabel(text(fact.label), factBox));
        // Cutting in the middle keeps both the start and the end of a long value in view. The
        // tooltip and accessible name below take text(), which stays whole.
        auto* value = new ElidedLabel(text(fact.value), Qt::ElideMiddle, factBox);
        Labels::setPlainToolTip(*value, value->text());
        value->setAccessibleName(value->text());
        // A few letters stay on each side of the "…" however tight the row.
        value->setMinimumWidth(value->fontMetrics().horizontalAdvance(QStringLiteral("\u2026")) * 4);
        factStack->addWidget(value);
        // The flow layout only positions the box; its parent is already `block`, the widget this
        // layout ends up in.
        factsRow->addWidget(factBox);
        spoken += QStringLiteral(", ") + text(fact.label) + QStringLiteral(" ") + text(fact.value);
    }
    stack->addLayout(factsRow);
    block->setAccessibleName(spoken);
    row->addWidget(block, 1, Qt::AlignTop);

    auto* exportButton = new QPushButton(text(AppTexts::exportEllipsis), this);
    exportButton->setObjectName(QStringLiteral("toolbar.export.header"));
    exportButton->setDefault(true);
    exportButton->setMinimumHeight(32);
    // The function is moved into the connection, so it lives as long as the button and this widget
    // do.
    connect(exportButton, &QPushButton::clicked, this, [onExport = std::move(onExport)] { onExport(); });
    row->addWidget(exportButton, 0, Qt::AlignTop);
}

// Pressing the button calls `dismiss` and nothing else: the banner does not hide or delete itself.
// As above, the function must not be empty.
Banner::Banner(const std::string& notice, std::function<void()> dismiss, QWidget* parent) : QFrame(parent) {
    // A plain child widget does not paint its palette's window colour by itself; without this the
    // tint set below would not show.
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ReviewSymbols::color(Fill{Tint::accent, 0.12}));
    setPalette(palette);
    auto* row = new QHBoxLayout(this);
    row->addWidget(ReviewWidgets::symbolLabel({"info.circle", Tint::accent}, 16, this));
    auto* label = Labels::textLabel(text(notice), this);
    label->setWordWrap(true);
    row->addWidget(label, 1);
    auto* button = new QPushButton(text(AppTexts::dismiss), this);
    button->setFlat(true);
    connect(button, &QPushButton::clicked, this, [dismiss = std::move(dismiss)] { dismiss(); });
    row->addWidget(button);
}
}  // namespace mirovan
