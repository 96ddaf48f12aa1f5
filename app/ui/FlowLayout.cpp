/*
 * Wraps a row of layout items into as many lines as the width at hand needs. One pass, arrange,
 * serves both sides: heightForWidth runs it to learn the height, setGeometry runs it to move the
 * items, so the two break lines by the same rules. Items that report themselves empty take neither
 * room nor spacing. The layout owns the items it holds, and its destructor deletes those not taken
 * out before.
 */
#include "app/ui/FlowLayout.h"

#include <algorithm>
#include <vector>

#include <QWidget>

namespace mirovan {

FlowLayout::FlowLayout(int horizontalSpacing, int verticalSpacing, QWidget* parent)
    : QLayout(parent), m_horizontalSpacing(horizontalSpacing), m_verticalSpacing(verticalSpacing) {
    if (parent == nullptr) setContentsMargins(0, 0, 0, 0);
}

FlowLayout::~FlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void FlowLayout::addItem(QLayoutItem* item) { m_items.append(item); }

int FlowLayout::count() const { return static_cast<int>(m_items.size()); }

QLayoutItem* FlowLayout::itemAt(int index) const {
    return index >= 0 && index < m_items.size() ? m_items.at(index) : nullptr;
}

QLayoutItem* FlowLayout::takeAt(int index) {
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

Qt::Orientations FlowLayout::expandingDirections() const { return {}; }

bool FlowLayout::hasHeightForWidth() const { return true; }

// The rect's height can be 0, because arrange reads only its position and width.
int FlowLayout::heightForWidth(int width) const { return arrange(QRect(0, 0, width, 0), Placing::measure); }

QSize FlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : m_items) {
        if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
    }
    const QMargins margins = contentsMargins();
    return size + QSize(margins.left() + margins.right(), margins.top() + margins.bottom());
}

QSize FlowLayout::sizeHint() const {
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        // Spacing goes between items, not before the first: widths 100 and 60 with spacing 32 give
        // 192.
        width += (width > 0 ? m_horizontalSpacing : 0) + hint.width();
        height = std::max(height, hint.height());
    }
    const QMargins margins = contentsMargins();
    return {width + margins.left() + margins.right(), height + margins.top() + margins.bottom()};
}

void FlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, Placing::apply);
}

int FlowLayout::arrange(const QRect& rect, Placing placing) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    struct Placed {
        QLayoutItem* item;
        QRect box;
    };
    std::vector<Placed> line;
    int y = area.top();
    int lineHeight = 0;
    const auto endLine = [&] {
        if (placing == Placing::apply) {
            // The last item of a line, when aligned right, goes to the line's right end.
            if (!line.empty() && (line.back().item->alignment() & Qt::AlignRight))
                line.back().box.moveRight(area.right());
            for (const Placed& placed : line) {
                placed.item->setGeometry(
                    placed.box.translated(0, y + (lineHeight - placed.box.height()) / 2));
            }
        }
        if (!line.empty()) y += lineHeight + m_verticalSpacing;
        line.clear();
        lineHeight = 0;
    };
    int x = area.left();
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) continue;
        // The line's width caps the hint, but the item's minimum wins: hint 500 in an area of 300
        // gives 300, or 350 if that is the minimum.
        const int width =
            std::max(std::min(item->sizeHint().width(), area.width()), item->minimumSize().width());
        // QRect::right() is left + width - 1, hence the + 1: in an area 200 wide from 0, an item
        // of 60 at x = 140 still fits. The first item of a line stays whatever its width, or an
        // empty line would be ended.
        if (!line.empty() && x + width > area.right() + 1) {
            endLine();
            x = area.left();
        }
        const int height =
            item->hasHeightForWidth() ? item->heightForWidth(width) : item->sizeHint().height();
        line.push_back({item, QRect(x, 0, width, height)});
        lineHeight = std::max(lineHeight, height);
        x += width + m_horizontalSpacing;
    }
    endLine();
    // y has moved past one spacing too many, after the last line: two lines of 20 with spacing 6
    // move it by 52, and 46 is used.
    const int used = y > area.top() ? y - m_verticalSpacing - area.top() : 0;
    const QMargins margins = contentsMargins();
    return used + margins.top() + margins.bottom();
}
}  // namespace mirovan
