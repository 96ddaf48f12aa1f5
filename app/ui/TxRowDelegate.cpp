/*
 * Paints the rows of the transactions list, tells the view how tall each one is and supplies the
 * widget for the line being edited. Measuring and painting take their font from one helper, so
 * widths and heights worked out beforehand fit the text drawn later. The column widths are set
 * from outside and read at each paint, which places cells from the right edge inwards and leaves
 * the rest to the description. The edited line is recognised by its transaction ID and gets the
 * editor's height.
 */
#include "app/ui/TxRowDelegate.h"

#include <algorithm>

#include <QFontMetrics>
#include <QPainter>

#include "app/model/QtText.h"
#include "app/model/TxListModel.h"
#include "app/ui/Labels.h"
#include "app/ui/ReviewSymbols.h"
#include "app/ui/ReviewWidgets.h"
#include "app/ui/Symbol.h"

namespace mirovan {
using namespace TxColumns;

namespace {
constexpr int topMargin = 5;
constexpr int barWidth = 3;

QFont rowFont(const QFont& base) {
    // DejaVu Sans draws every digit at one width.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(base.pointSizeF());
    return font;
}

std::optional<std::int64_t> transactionID(const QModelIndex& index) {
    const QVariant id = index.data(TxListModel::transactionIDRole);
    if (!id.isValid()) return std::nullopt;
    return id.toLongLong();
}
}  // namespace

TxColumns::Widths TxColumns::widthsFor(const QFont& font, const QString& longestMoney) {
    const QFontMetrics metrics(rowFont(font));
    // A pixel to spare: text that fills its box exactly may lose its last pixel to rounding.
    const auto holding = [&metrics](const QString& text, int least) {
        return std::max(least, metrics.horizontalAdvance(text) + 2);
    };
    // With all digits equally wide, a row of eights measures any figure of that length. A money
    // text 120 pixels wide gives max(108, 122) = 122, while one of 80 pixels keeps 108.
    return {.date = holding(QStringLiteral("8888-88-88"), dateWidth),
            .page = holding(QStringLiteral("8888"), pageWidth),
            .money = holding(longestMoney, moneyWidth)};
}

// Only stores the values: nothing here tells the view to ask for sizes again. Without an ID every
// row has the plain height.
void TxRowDelegate::setEditing(std::optional<std::int64_t> transactionID, int editorHeight) {
    m_editing = transactionID;
    m_editorHeight = editorHeight;
}

int TxRowDelegate::rowHeight(const QFont& font) {
    const QFontMetrics metrics(rowFont(font));
    // With a line spacing of 17 this is 34 + 10 + 1 = 45, and `paint` takes the same 11 pixels off
    // again to leave two text lines.
    return metrics.lineSpacing() * 2 + topMargin * 2 + 1;  // the divider below
}

QSize TxRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // `m_editing` is tested first because a row without an ID would otherwise equal an empty
    // `m_editing` and take the editor's height.
    if (m_editing && transactionID(index) == m_editing) return {option.rect.width(), m_editorHeight};
    // A measured height includes the margins and the divider, so 0 can only mean that nothing was
    // measured yet.
    if (m_rowHeight == 0 || m_measuredFont != option.font) {
        m_measuredFont = option.font;
        m_rowHeight = rowHeight(option.font);
    }
    return {option.rect.width(), m_rowHeight};
}

QWidget* TxRowDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                     const QModelIndex& index) const {
    const auto id = transactionID(index);
    if (!m_makeEditor || !id) return nullptr;
    return m_makeEditor(parent, *id);
}

// The base class would copy model data into the editor and back; here the delegate transfers
// nothing in either direction.
void TxRowDelegate::setEditorData(QWidget*, const QModelIndex&) const {}

void TxRowDelegate::setModelData(QWidget*, QAbstractItemModel*, const QModelIndex&) const {}

void TxRowDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                         const QModelIndex&) const {
    // The last pixel row stays free for the divider that `paint` draws there.
    editor->setGeometry(option.rect.adjusted(0, 0, 0, -1));
}

// The base class's filter would commit or close the editor on keys and focus loss; returning false
// lets each event go on to the editor.
bool TxRowDelegate::eventFilter(QObject*, QEvent*) { return false; }

void TxRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const {
    const auto* model = qobject_cast<const TxListModel*>(index.model());
    // An index of another model, such as a proxy, draws nothing; the row is checked before the
    // model is asked for it.
    if (model == nullptr || index.row() < 0 || index.row() >= model->rowCount()) return;
    const RowState state = model->state(index.row());
    const auto cells = rowCells(model->transaction(index.row()), state);
    painter->save();
    const QRect box = option.rect.adjusted(0, 0, 0, -1);
    painter->setPen(option.palette.color(QPalette::Midlight));
    painter->drawLine(option.rect.bottomLeft(), option.rect.bottomRight());
    if (const auto fill = rowBackground(state)) painter->fillRect(box, ReviewSymbols::color(*fill));
    if (const auto bar = rowBar(state)) {
        painter->fillRect(QRect(box.left(), box.top(), barWidth, box.height()), ReviewSymbols::color(*bar));
    }
    painter->setFont(rowFont(option.font));
    const QColor primary = option.palette.color(QPalette::Text);
    const QRect inner = box.adjusted(sideMargin, topMargin, -sideMargin, -topMargin);
    // One past the last pixel, as QRect::right() is left + width - 1. In a row 600 wide starting
    // at 0 this is 590: the mark takes 568 to 589, and after the gap the next cell ends before
    // 558. Each call of `take` moves the edge, so their order is the column order.
    int right = inner.right() + 1;
    const auto take = [&](int width) {
        right -= width;
        const QRect cell(right, inner.top(), width, inner.height());
        right -= gap;
        return cell;
    };
    // Taken even when there is no mark, so the money columns stay in line from row to row.
    const QRect markCell = take(markWidth);
    if (const auto mark = rowMark(state)) {
        const int side = 16;
        paintSymbol(
            *painter,
            QRectF(markCell.center().x() - side / 2.0, markCell.center().y() - side / 2.0, side, side),
            mark->symbol.name,
            ReviewSymbols::color(mark->symbol.tint));
    }
    painter->setPen(primary);
    painter->drawText(take(m_widths.money), Qt::AlignRight | Qt::AlignVCenter, text(cells.balance));
    painter->setPen(ReviewSymbols::color(cells.amountTint == Tint::red ? Tint::red : Tint::primary));
    painter->drawText(take(m_widths.money), Qt::AlignRight | Qt::AlignVCenter, text(cells.amount));
    if (cells.page) {
        painter->setPen(Labels::secondaryColor(option.palette));
        painter->drawText(take(m_widths.page), Qt::AlignRight | Qt::AlignVCenter, text(*cells.page));
    }
    painter->setPen(primary);
    painter->drawText(QRect(inner.left(), inner.top(), m_widths.date, inner.height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      text(cells.date));
    // A row without a page never took that cell, so its description reaches further right. In a
    // 600 wide row with the least widths it gets 210 pixels instead of 160.
    const int descriptionLeft = inner.left() + m_widths.date + gap;
    const QRect description(
        descriptionLeft, inner.top(), std::max(0, right - descriptionLeft), inner.height());
    // At most two lines: the box is two lines tall and the text is clipped to it.
    painter->setClipRect(description);
    painter->drawText(
        description, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text(cells.description));
    painter->restore();
}
}  // namespace mirovan
