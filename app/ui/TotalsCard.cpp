/*
 * Builds the card that shows whether a statement's totals agree. The constructor does the whole
 * job: it turns the result's reconciliation into a wrapping row of figures, a status badge with
 * its explanation, and a note on edits when there is one. Nothing is kept for later updates, so
 * changed totals or another edit count need a new card.
 */
#include "app/ui/TotalsCard.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/model/AppTexts.h"
#include "app/model/QtText.h"
#include "app/model/ReviewBlocks.h"
#include "app/ui/FlowLayout.h"
#include "app/ui/Labels.h"
#include "app/ui/ReviewSymbols.h"
#include "app/ui/ReviewWidgets.h"

namespace mirovan {

TotalsCard::TotalsCard(const ConversionResult& result, std::int64_t editedCount, QWidget* parent)
    : QFrame(parent) {
    setObjectName(QStringLiteral("detail.totals"));
    setAccessibleName(text(AppTexts::totalsTitle));
    setFrameShape(QFrame::StyledPanel);
    setAutoFillBackground(true);
    auto* column = new QVBoxLayout(this);

    // Large figures wrap onto another line in a narrow window instead of widening the pane.
    auto* figures = new FlowLayout(0, 6);
    for (const auto& figure : totalsFigures(result.reconciliation)) {
        auto* cell = new QWidget(this);
        cell->setAccessibleName(text(figure.label) + QStringLiteral(" ") + text(figure.value));
        auto* stack = new QVBoxLayout(cell);
        stack->setContentsMargins(0, 0, 16, 0);
        stack->addWidget(Labels::secondaryLabel(text(figure.label), cell));
        auto* value = Labels::textLabel(text(figure.value), cell);
        // DejaVu Sans draws every digit at one width, so figures line up.
        QFont font(QStringLiteral("DejaVu Sans"));
        // Reads the label's own size before setFont below replaces that font: 10 points become 12.
        font.setPointSizeF(value->font().pointSizeF() * 1.2);
        font.setWeight(QFont::DemiBold);
        value->setFont(font);
        Labels::setTextColor(*value, ReviewSymbols::color(figure.tint));
        stack->addWidget(value);
        figures->addWidget(cell);
    }
    column->addLayout(figures);

    const auto status =
        totalsStatus(result.reconciliation, result.info.currency, !result.info.leftOutLines.empty());
    const bool balanced = result.reconciliation.status.kind() == ReconciliationStatus::Case::balanced;
    // A balanced statement has badge and explanation side by side; otherwise the explanation goes
    // below the badge. The cast gives both branches of the conditional a common type.
    auto* line = balanced ? static_cast<QBoxLayout*>(new QHBoxLayout) : new QVBoxLayout;
    auto* badge = new QHBoxLayout;
    badge->addWidget(ReviewWidgets::symbolLabel(status.symbol, 20, this));
    auto* label = Labels::textLabel(text(status.label), this);
    label->setObjectName(text(status.identifier));
    label->setFont(Labels::scaledFont(label->font(), 1.3, QFont::Bold));
    Labels::setTextColor(*label, ReviewSymbols::color(status.symbol.tint));
    badge->addWidget(label);
    // In the stacked form the stretch takes up the spare width and keeps the badge at the left;
    // side by side, that room is left to the explanation.
    badge->addStretch(balanced ? 0 : 1);
    line->addItem(badge);
    auto* explanation = Labels::secondaryLabel(text(status.explanation), this);
    explanation->setWordWrap(true);
    line->addWidget(explanation, 1, Qt::AlignTop);
    column->addLayout(line);

    // editNote may return nothing, and then the card has no note line at all.
    if (const auto note = editNote(editedCount)) {
        column->addWidget(Labels::secondaryLabel(text(*note), this));
    }
}
}  // namespace mirovan
