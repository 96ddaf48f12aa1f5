#include "app/ui/TxRowDelegate.h"

#include <QPainter>

#include "app/model/AppTexts.h"
#include "app/ui/ReviewSymbols.h"
#include "app/ui/ReviewWidgets.h"

namespace mirovan {
using ReviewWidgets::text;

namespace {
constexpr int dateWidth = 92;
constexpr int pageWidth = 40;
constexpr int moneyWidth = 108;
constexpr int markWidth = 22;
constexpr int gap = 10;
constexpr int sideMargin = 10;
constexpr int topMargin = 5;
constexpr int barWidth = 3;

QFont rowFont(const QFont& base) {
    // DejaVu Sans draws every digit at one width.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(base.pointSizeF());
    return font;
}
}  // namespace

void TxRowDelegate::fill(QStandardItemModel& model, std::vector<TxRowItem> rows) {
    m_rows = std::move(rows);
    model.clear();
    for (std::size_t position = 0; position < m_rows.size(); ++position) {
        const auto& row = m_rows[position];
        auto* item = new QStandardItem(text(row.tx.description));
        item->setEditable(false);
        item->setData(static_cast<qulonglong>(position), txRowIndexRole);
        item->setData(text(rowAccessibleLabel(row.tx, row.state)), Qt::AccessibleTextRole);
        item->setData(text(AppTexts::doubleClickToEdit), Qt::AccessibleDescriptionRole);
        item->setData(text(txRowIdentifier), txRowIdentifierRole);
        item->setData(QStringLiteral("tx-%1").arg(row.tx.id), txRowScrollIdentifierRole);
        if (const auto mark = rowMark(row.state)) item->setToolTip(text(mark->tooltip));
        model.appendRow(item);
    }
}

QSize TxRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    const QFontMetrics metrics(rowFont(option.font));
    return {option.rect.width(), metrics.lineSpacing() * 2 + topMargin * 2};
}

void TxRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    const auto position = index.data(txRowIndexRole).toULongLong();
    if (position >= m_rows.size()) return;
    const auto& [tx, state] = m_rows[position];
    const auto cells = rowCells(tx, state);
    painter->save();
    const QRect box = option.rect;
    if (const auto fill = rowBackground(state)) painter->fillRect(box, ReviewSymbols::color(*fill));
    if (const auto bar = rowBar(state)) {
        painter->fillRect(QRect(box.left(), box.top(), barWidth, box.height()), ReviewSymbols::color(*bar));
    }
    painter->setFont(rowFont(option.font));
    const QColor primary = option.palette.color(QPalette::Text);
    const QRect inner = box.adjusted(sideMargin, topMargin, -sideMargin, -topMargin);
    int right = inner.right() + 1;
    const auto take = [&](int width) {
        right -= width;
        const QRect cell(right, inner.top(), width, inner.height());
        right -= gap;
        return cell;
    };
    const QRect markCell = take(markWidth);
    if (const auto mark = rowMark(state)) {
        const int side = 16;
        ReviewSymbols::paint(
            *painter,
            QRectF(markCell.center().x() - side / 2.0, markCell.center().y() - side / 2.0, side, side),
            mark->symbol.name,
            ReviewSymbols::color(mark->symbol.tint));
    }
    painter->setPen(primary);
    painter->drawText(take(moneyWidth), Qt::AlignRight | Qt::AlignVCenter, text(cells.balance));
    painter->setPen(ReviewSymbols::color(cells.amountTint == Tint::red ? Tint::red : Tint::primary));
    painter->drawText(take(moneyWidth), Qt::AlignRight | Qt::AlignVCenter, text(cells.amount));
    if (cells.page) {
        painter->setPen(option.palette.color(QPalette::PlaceholderText));
        painter->drawText(take(pageWidth), Qt::AlignRight | Qt::AlignVCenter, text(*cells.page));
    }
    painter->setPen(primary);
    painter->drawText(QRect(inner.left(), inner.top(), dateWidth, inner.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      text(cells.date));
    const int descriptionLeft = inner.left() + dateWidth + gap;
    const QRect description(
        descriptionLeft, inner.top(), std::max(0, right + gap - descriptionLeft - gap), inner.height());
    // At most two lines: the box is two lines tall and the text is clipped to it.
    painter->setClipRect(description);
    painter->drawText(
        description, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text(cells.description));
    painter->restore();
}
}  // namespace mirovan
