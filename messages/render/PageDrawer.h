#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <cairo.h>
#include <pango/pango.h>

#include "messages/render/Fonts.h"
#include "messages/render/PageGeometry.h"
#include "messages/render/PageImages.h"
#include "messages/render/PageStream.h"
#include "messages/render/PictureCache.h"
#include "platform/ThreadPool.h"

namespace pelliton {
/// One run of a laid-out line in the form Cairo takes, made off the drawing thread: the calls
/// Pango would issue for it, with glyph x positions counted from the line's origin.
struct GlyphRun {
    std::shared_ptr<cairo_scaled_font_t> font{};
    std::optional<PangoColor> color{};
    double x = 0;  // the run's start from the line's origin
    std::string text{};
    std::vector<cairo_glyph_t> glyphs{};
    std::vector<cairo_text_cluster_t> clusters{};
    cairo_text_cluster_flags_t flags{};
};

/// A line's runs; null where the line needs Pango's own drawing (glyphs without a font).
using GlyphRuns = std::shared_ptr<const std::vector<GlyphRun>>;

/// One line of a text operation, laid out for drawing, with the x spans of its redacted runs.
struct PreparedLine {
    std::shared_ptr<PangoLayout> layout{};
    GlyphRuns runs{};
    struct Box {
        double x1 = 0;  // from the line's origin
        double x2 = 0;
        double ascent = 0;
        double descent = 0;
    };
    std::vector<Box> redactionBoxes{};
};

/// A one-line text cut to its room, with its drawn width.
struct TruncatedLine {
    std::shared_ptr<PangoLayout> layout{};
    GlyphRuns runs{};
    double width = 0;
};

/// What a page's footer prints; its lines can be laid out before the page is drawn.
struct PageFooter {
    std::int64_t pageNumber = 0;  // from 1
    std::int64_t pageCount = 0;
    std::optional<std::string> batesLabel{};
    friend bool operator==(const PageFooter&, const PageFooter&) = default;
};

/// A page with its lines laid out and its pictures decoded, per placed row, per operation.
struct PreparedPage {
    Page page{};
    std::vector<std::vector<std::vector<PreparedLine>>> lines{};
    std::vector<std::vector<PageImages::EmbeddableImage>> images{};  // no surface: none, or not drawn
    /// The footer these lines were laid out for, when known before drawing.
    std::optional<PageFooter> footer{};
    TruncatedLine pageText{};
    TruncatedLine batesText{};
};

/// A batch of pages whose preparation runs on the pool while the caller goes on.
class PreparingPages {
public:
    PreparingPages() = default;
    PreparingPages(PreparingPages&&) noexcept = default;
    PreparingPages& operator=(PreparingPages&&) noexcept = default;
    /// Waits for jobs still running: they write into the batch.
    ~PreparingPages();

private:
    friend class PageDrawer;
    std::shared_ptr<std::vector<PreparedPage>> m_pages{};
    std::vector<std::future<void>> m_done{};
};

/// Paints prepared pages into a Cairo PDF surface: bubble backgrounds, redaction boxes, the
/// rows' operations, the header and the footer. Cairo's PDF surface is top-down like the rows.
class PageDrawer {
public:
    /// `pool`: where pages are prepared; null for the process's render pool. `pictures`: the
    /// render's decoded pictures, which its layout may have begun; null for a cache of its own.
    PageDrawer(cairo_t* context, PageGeometry geometry, Fonts fonts, std::string headerTitle,
               platform::ThreadPool* pool = nullptr, std::shared_ptr<PictureCache> pictures = nullptr);
    PageDrawer(const PageDrawer&) = delete;
    PageDrawer& operator=(const PageDrawer&) = delete;
    /// Waits for the pages it is still freeing.
    ~PageDrawer();

    /// Lays out the lines and decodes the pictures of a batch of pages, in parallel.
    [[nodiscard]] std::vector<PreparedPage> preparePages(const std::vector<Page>& pages);
    /// Starts preparing a batch on the pool, with each page's footer laid out too, and returns at
    /// once; `finishPreparing` waits for it and passes on the first failure.
    [[nodiscard]] PreparingPages startPreparing(std::vector<Page> pages, std::vector<PageFooter> footers);
    [[nodiscard]] std::vector<PreparedPage> finishPreparing(PreparingPages& batch);
    /// Frees drawn pages on the pool: their layouts cost about as much to free as to draw.
    void release(std::vector<PreparedPage> pages);
    /// Draws one page; `pageNumber` counts from 1.
    void drawPage(const PreparedPage& prepared, std::int64_t pageNumber, std::int64_t pageCount,
                  const std::optional<std::string>& batesLabel);

    std::optional<std::string> exhibitLabel{};
    std::optional<std::string> footerLeft{};
    std::int64_t pageIndex = 0;            // preparation batches begun
    std::set<std::string> failedImages{};  // attachment ids whose picture cannot be read
    std::int64_t embeddedImages = 0;
    /// Decoded pictures, each file once however many pages draw it.
    [[nodiscard]] const PictureCache& pictures() const { return *m_pictures; }

private:
    void drawBubbleBackgrounds(const std::vector<PlacedRow>& rows);
    void drawOp(const DrawOp& op, const std::vector<PreparedLine>& lines,
                const PageImages::EmbeddableImage& image, double rowY);
    void drawHeader();
    void drawFooter(const PreparedPage& prepared, std::int64_t pageNumber, std::int64_t pageCount,
                    const std::optional<std::string>& batesLabel);
    void drawUnavailableBox(std::string_view message, const Rect& rect);
    /// Draws the text, cut to the longest run of whole clusters that fits `maxWidth` followed by
    /// "…"; `x` of its left edge is computed by `place` from the drawn width.
    template <class Place>
    void drawTruncated(const AttributedText& text, double maxWidth, double baseline, Place place);
    template <class Place>
    void drawLine(const TruncatedLine& line, double baseline, Place place);
    /// The header's texts and the footer's free text, the same on every page: laid out once.
    struct CachedLine {
        AttributedText text{};
        double maxWidth = 0;
        TruncatedLine line{};
    };
    const TruncatedLine& cachedLine(std::optional<CachedLine>& cache, const AttributedText& text,
                                    double maxWidth);

    cairo_t* m_context;
    PageGeometry m_geometry;
    Fonts m_fonts;
    std::string m_headerTitle;
    platform::ThreadPool& m_pool;
    std::optional<CachedLine> m_labelLine{};
    std::optional<CachedLine> m_titleLine{};
    std::optional<CachedLine> m_footerLeftLine{};
    std::vector<std::future<void>> m_releasing{};
    // Shared with the preparing jobs, which may outlive a batch the caller gave up on.
    std::shared_ptr<PictureCache> m_pictures;
};
}  // namespace pelliton
