#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "messages/render/DrawOp.h"
#include "messages/render/Ink.h"
#include "messages/render/PageGeometry.h"

namespace pelliton {
struct ContinuationRow;

/// A message bubble that one or more rows belong to; rows of one bubble share its `id`.
struct Bubble {
    std::int64_t id = 0;
    double x = 0;
    double width = 0;
    Color color{};
    /// The row put at the top of a page when the bubble continues from the page before.
    std::shared_ptr<const ContinuationRow> continuation{};
};

/// One band of a page; its ops' y positions are relative to its top.
struct Row {
    double height = 0;
    std::vector<DrawOp> ops{};
    bool keepWithNext = false;
    bool isSpacer = false;  // dropped at the top of a page; ends the page when it does not fit
    std::optional<Bubble> bubble{};
    std::optional<std::int64_t> anchorMessage{};  // the item whose first row this is
    /// A row put above this one when this row opens a page.
    std::shared_ptr<const ContinuationRow> continuation{};

    /// Empty space of the given height.
    [[nodiscard]] static Row spacer(double height, bool keepWithNext) {
        Row row;
        row.height = height;
        row.isSpacer = true;
        row.keepWithNext = keepWithNext;
        return row;
    }
};

/// Appends `more` to `rows`, in order.
inline void appendRows(std::vector<Row>& rows, std::vector<Row> more) {
    for (Row& row : more) rows.push_back(std::move(row));
}

/// A row another row refers to; shared and never changed after creation. A row given as a
/// recipe is made on first use: most bubbles never continue on a new page.
class ContinuationRow {
public:
    explicit ContinuationRow(Row row);
    explicit ContinuationRow(std::function<Row()> make);

    [[nodiscard]] const Row& row() const;

private:
    mutable std::once_flag m_made;
    mutable Row m_row{};
    std::function<Row()> m_make{};
};

struct PlacedRow {
    Row row{};
    double y = 0;  // the row's top, from the top of the page
};

struct Page {
    std::vector<PlacedRow> rows{};
    bool showsHeader = true;
};

/// A run of rows the renderer feeds to the stream together.
struct Section {
    std::vector<Row> rows{};
    bool startsNewPage = false;
    bool showsHeader = true;
};

/// Cuts a sequence of rows into pages, keeping groups together and continuing split bubbles.
/// A failure of `onPage` passes through every call that may hand over a page.
class PageStream {
public:
    using PageHandler = std::function<void(Page page, std::int64_t index)>;
    using AnchorHandler = std::function<void(std::int64_t messageIndex, std::int64_t pageIndex)>;

    PageStream(PageGeometry geometry, PageHandler onPage);

    /// Places pending rows; a non-final flush keeps an unfinished keep-with-next group pending.
    void flush(bool final);
    /// Places one row, testing `need` points for fit.
    void place(const Row& row, double need);
    /// Hands over the open page, if any, and opens an empty one.
    void finishPage();
    /// Places everything, hands over the last page and returns the page count (at least 1).
    std::int64_t finish();

    /// A page handler that appends every page to `pages`.
    [[nodiscard]] static PageHandler pageCollector(std::vector<Page>& pages);

    PageGeometry geometry{};
    PageHandler onPage{};
    AnchorHandler onAnchor{};
    std::int64_t pageCount = 0;
    std::optional<Page> current{};
    double y = 0;
    std::vector<Row> pending{};
    bool showsHeader = true;
    std::optional<Bubble> continuationFor{};

private:
    [[nodiscard]] double contentBottom() const { return geometry.size.height - 62; }
};
}  // namespace pelliton
