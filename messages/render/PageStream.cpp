/*
 * Cuts queued rows into pages in one forward pass. flush() works out the room each pending row
 * needs together with the rows it must stay with, place() puts it on the open page or closes that
 * page first, and finishPage() passes the page to the handler. They share the open page, the next
 * free y and the bubble being continued, so rows must come in reading order and finish() last.
 */
#include "messages/render/PageStream.h"

#include <algorithm>
#include <utility>

namespace pelliton {
ContinuationRow::ContinuationRow(Row row) : m_row(std::move(row)) {}

ContinuationRow::ContinuationRow(std::function<Row()> make) : m_make(std::move(make)) {}

const Row& ContinuationRow::row() const {
    // If the recipe throws, the flag stays unset and the next call runs it again.
    std::call_once(m_made, [this] {
        if (m_make) m_row = m_make();
    });
    return m_row;
}

PageStream::PageStream(PageGeometry geometry, PageHandler onPage)
    : geometry(geometry), onPage(std::move(onPage)), y(geometry.contentTop) {}

void PageStream::place(const Row& row, double need) {
    if (!current) finishPage();
    if (row.isSpacer && current->rows.empty()) return;
    // The 0.01 absorbs rounding in summed heights. A row too tall for an empty page is still put
    // there, as a new page offers no more room.
    const bool fits = need <= (contentBottom() - y) + 0.01;
    if (!fits && !current->rows.empty()) {
        // Looked up before finishPage() moves the rows away; spacers are skipped so that a gap
        // does not hide the bubble above it.
        std::optional<Bubble> lastBubble;
        for (auto placed = current->rows.rbegin(); placed != current->rows.rend(); ++placed) {
            if (placed->row.isSpacer) continue;
            lastBubble = placed->row.bubble;
            break;
        }
        finishPage();
        if (row.bubble && lastBubble && row.bubble->id == lastBubble->id) continuationFor = row.bubble;
        if (row.isSpacer) return;  // a gap that does not fit ends the page
    }
    if (row.isSpacer) {
        current->rows.push_back({row, y});
        y += row.height;
        return;
    }
    if (current->rows.empty()) {
        const ContinuationRow* continuation = row.continuation.get();
        if (continuationFor && row.bubble && row.bubble->id == continuationFor->id) {
            continuation = continuationFor->continuation.get();
        }
        if (continuation) {
            const Row& made = continuation->row();
            current->rows.push_back({made, y});
            y += made.height;
        }
    }
    continuationFor.reset();
    current->rows.push_back({row, y});
    if (row.anchorMessage && onAnchor) onAnchor(*row.anchorMessage, pageCount);
    y += row.height;
}

void PageStream::flush(bool final) {
    const double contentHeight = contentBottom() - geometry.contentTop;
    std::size_t index = 0;
    for (; index < pending.size(); ++index) {
        const Row& row = pending[index];
        double need = row.height;
        if (row.keepWithNext) {
            // Kept rows of 20 and 30 before a row of 50 ask for 100, then 80, then 50.
            std::size_t end = index;
            need = 0;
            while (end < pending.size() && pending[end].keepWithNext) need += pending[end++].height;
            // The row that ends this group has not arrived, so the group waits for a later flush.
            if (end == pending.size() && !final) break;
            if (end < pending.size()) need += pending[end].height;
            need = std::min(need, contentHeight);
        }
        place(row, need);
    }
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(index));
}

void PageStream::finishPage() {
    if (current) {
        const std::int64_t index = pageCount++;
        Page page = std::move(*current);
        // Closed before the handler runs, so a page whose handler throws is not handed over twice.
        current.reset();
        onPage(std::move(page), index);
    }
    current = Page{.showsHeader = showsHeader};
    y = geometry.contentTop;
}

std::int64_t PageStream::finish() {
    flush(true);
    if (current) {
        const std::int64_t index = pageCount++;
        Page page = std::move(*current);
        current.reset();
        onPage(std::move(page), index);
    }
    if (pageCount == 0) {
        pageCount = 1;
        onPage(Page{.showsHeader = true}, 0);
    }
    return pageCount;
}

PageStream::PageHandler PageStream::pageCollector(std::vector<Page>& pages) {
    return [&pages](Page page, std::int64_t) { pages.push_back(std::move(page)); };
}
}  // namespace pelliton
