/*
 * Lays out page content on pool threads and then paints it, page by page, onto one Cairo context.
 * A batch goes through startPreparing, where jobs fill one slot per drawing operation, and
 * finishPreparing, which waits for them and hands the pages to drawPage. Lines reach the context
 * through showLine, either from glyph runs extracted beforehand or through Pango. Prepared slots
 * match the page's rows and operations by index, so a page must not be altered between preparing
 * and drawing. Text that was not laid out in advance, such as the header, is cut to its width and
 * laid out while drawing.
 */
#include "messages/render/PageDrawer.h"

#include <algorithm>
#include <chrono>
#include <future>
#include <map>
#include <numbers>

#include <pango/pangocairo.h>
#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "messages/render/PageImages.h"
#include "messages/render/PangoText.h"
#include "messages/render/RenderPool.h"
#include "messages/render/RenderText.h"
#include "messages/render/TextLayout.h"
#include "messages/render/UnavailableBox.h"
#include "platform/Fatal.h"
#include "platform/Unicode.h"

namespace pelliton {
namespace {
// Takes the layout out of its wrapper and gives its reference to a shared pointer, whose deleter
// drops it. The wrapper's offset mapping does not come along, so anything that needs byteAt must
// run before this call.
std::shared_ptr<PangoLayout> shared(PangoText::Layout layout) {
    return {layout.layout.release(), [](PangoLayout* pango) { g_object_unref(pango); }};
}

GlyphRuns glyphRuns(PangoLayout* layout);

/// The visual spans, in Pango units from the line's origin, of the units [start, end) of the
/// laid-out range, as Pango gives them: one per run of the line they reach.
std::vector<std::pair<int, int>> xSpans(PangoLayoutLine* line, const PangoText::Layout& layout,
                                        std::int64_t start, std::int64_t end) {
    // Pango fills `ranges` with `count` pairs of start and end, which is why the loop reads 2 *
    // index and 2 * index + 1. The array belongs to the caller and has to go back through g_free.
    int* ranges = nullptr;
    int count = 0;
    pango_layout_line_get_x_ranges(line, layout.byteAt(start), layout.byteAt(end), &ranges, &count);
    std::vector<std::pair<int, int>> spans;
    for (int index = 0; index < count; ++index) spans.emplace_back(ranges[2 * index], ranges[2 * index + 1]);
    g_free(ranges);
    return spans;
}

/// The spans of a redacted run that cover its glyphs: a span with a visible character, and
/// the spans that join such a span edge to edge (the label's thin spaces beside it). A span
/// of nothing but white space set apart from them (the thin space a line break left at the
/// end of a line, or one the bidirectional algorithm moved to the far end of the line) would
/// be a black bar over nothing.
std::vector<std::pair<int, int>> redactionSpans(PangoLayoutLine* line, const PangoText::Layout& layout,
                                                const AttributedText& text, std::int64_t lineStart,
                                                std::int64_t start, std::int64_t end) {
    // `unit` counts from the start of the line, so lineStart is added to reach the character in
    // the whole text.
    const auto visible = [&](std::int64_t unit) {
        const char16_t code = text.text[static_cast<std::size_t>(lineStart + unit)];
        return !platform::Unicode::isWhiteSpace(code) && !platform::Unicode::isFormatCharacter(code);
    };
    // First pass: each stretch of visible characters is measured by itself, which tells where
    // glyphs really stand, apart from the white space around them.
    std::vector<std::pair<int, int>> glyphs;
    for (std::int64_t unit = start; unit < end;) {
        if (!visible(unit)) {
            ++unit;
            continue;
        }
        std::int64_t after = unit + 1;
        while (after < end && visible(after)) ++after;
        for (const auto& span : xSpans(line, layout, unit, after)) glyphs.push_back(span);
        unit = after;
    }
    const std::vector<std::pair<int, int>> spans = xSpans(line, layout, start, end);
    std::vector<bool> kept(spans.size(), false);
    // Only a real overlap keeps a span here; the strict comparison leaves out one that merely
    // touches. With spans (0,100), (100,900), (900,1000) and (5000,5100) and glyphs at (100,900),
    // this step keeps just the second.
    for (std::size_t index = 0; index < spans.size(); ++index) {
        for (const auto& glyph : glyphs) {
            if (std::min(spans[index].second, glyph.second) > std::max(spans[index].first, glyph.first))
                kept[index] = true;
        }
    }
    // Spreads from the kept spans to those sharing an edge. In the same example (0,100) and
    // (900,1000) join (100,900), while (5000,5100) touches nothing and stays out. The pass repeats
    // because a span kept late can bring in one already passed over; it ends, as every further
    // pass needs a newly kept span. Edges are whole Pango units, so comparing them with == is
    // exact.
    for (bool grew = true; grew;) {
        grew = false;
        for (std::size_t index = 0; index < spans.size(); ++index) {
            if (kept[index]) continue;
            for (std::size_t other = 0; other < spans.size(); ++other) {
                if (kept[other] && (spans[index].first == spans[other].second ||
                                    spans[index].second == spans[other].first)) {
                    kept[index] = grew = true;
                    break;
                }
            }
        }
    }
    std::vector<std::pair<int, int>> result;
    for (std::size_t index = 0; index < spans.size(); ++index) {
        if (kept[index]) result.push_back(spans[index]);
    }
    return result;
}

// Lays out one line of the text and gathers what drawing needs later: the layout, its glyph runs
// and the boxes behind redacted runs. Box positions are relative to the line's origin and
// baseline, so the result does not depend on where on the page the line ends up.
PreparedLine prepareLine(const AttributedText& text, TextRange range) {
    // A line's delimiter is not drawn: a layout of it would open a second line.
    std::int64_t end = std::clamp<std::int64_t>(range.end(), 0, text.length());
    // The start is clamped to the already clamped end, so the length cannot go negative. A range
    // of 5 units at 8 in a text of 10 becomes 8 to 10, and one at 12 becomes empty. The loop below
    // then takes off every trailing separator, not just one.
    const std::int64_t start = std::clamp<std::int64_t>(range.location, 0, end);
    while (end > start) {
        const char16_t unit = text.text[static_cast<std::size_t>(end - 1)];
        if (!isParagraphSeparator(unit) && unit != u'\u2028') break;
        --end;
    }
    const WritingDirection direction =
        TextLayout::paragraphDirection(text, start).value_or(WritingDirection::leftToRight);
    PangoText::Layout layout =
        PangoText::makeLayout(text, {start, end - start}, direction, PangoText::directionContext(direction));
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout.layout.get(), 0);
    PreparedLine prepared;
    // Style ranges count from the start of the text while the layout covers only this line, so
    // each redacted run is cut to the line and then shifted by `start`. A run from 5 to 30 on a
    // line from 20 to 40 is measured as units 0 to 10.
    for (const StyleRun& run : text.styles) {
        if (!run.style.redacted) continue;
        const auto runStart = std::max(run.range.location, start);
        const auto runEnd = std::min(run.range.end(), end);
        if (runEnd <= runStart || !line) continue;
        // Pango's logical rectangle has its origin on the baseline with y growing downwards, so
        // the part above has a negative y. With y = -10240 and height = 13312, a scale of 1024
        // gives an ascent of 10 and a descent of 3. The whole line's extents are used, so boxes on
        // one line share their height.
        PangoRectangle logical{};
        pango_layout_line_get_extents(line, nullptr, &logical);
        for (const auto& [x1, x2] :
             redactionSpans(line, layout, text, start, runStart - start, runEnd - start)) {
            prepared.redactionBoxes.push_back(
                {static_cast<double>(x1) / PANGO_SCALE,
                 static_cast<double>(x2) / PANGO_SCALE,
                 -static_cast<double>(logical.y) / PANGO_SCALE,
                 static_cast<double>(logical.height + logical.y) / PANGO_SCALE});
        }
    }
    // The spans above needed the wrapper's byteAt, so the layout may be given away only now. The
    // glyph runs are read from the shared layout afterwards.
    prepared.layout = shared(std::move(layout));
    prepared.runs = glyphRuns(prepared.layout.get());
    return prepared;
}

void setColor(cairo_t* context, Color color) {
    cairo_set_source_rgba(context, color.red, color.green, color.blue, color.alpha);
}

// Replaces the context's source colour and uses up the current path, so callers must not count on
// either surviving.
void fillRect(cairo_t* context, const Rect& rect, Color color) {
    setColor(context, color);
    cairo_rectangle(context, rect.x, rect.y, rect.width, rect.height);
    cairo_fill(context);
}

// Moves the path inwards by half the line width so that the one unit wide stroke stays within the
// rectangle. For x = 10 and width = 100 the path runs from 10.5 to 109.5 and the ink from 10 to
// 110.
void strokeRect(cairo_t* context, const Rect& rect, Color color) {
    setColor(context, color);
    cairo_set_line_width(context, 1);
    cairo_rectangle(context, rect.x + 0.5, rect.y + 0.5, rect.width - 1, rect.height - 1);
    cairo_stroke(context);
}

/// The layout's first line as Pango would hand it to Cairo, run by run; null when a glyph has no
/// font (Pango draws those as boxes of their own) or a run carries anything but font and colour.
GlyphRuns glyphRuns(PangoLayout* layout) {
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0);
    if (!line) return nullptr;
    const char* text = pango_layout_get_text(layout);
    auto runs = std::make_shared<std::vector<GlyphRun>>();
    // Every run starts where the widths of the runs before it end. The sum is kept in integer
    // Pango units and divided by PANGO_SCALE only when stored, so no rounding builds up along the
    // line.
    int lineX = 0;  // Pango units, as Pango adds them up
    for (GSList* link = line->runs; link; link = link->next) {
        auto* glyphItem = static_cast<PangoGlyphItem*>(link->data);
        const PangoItem* item = glyphItem->item;
        const PangoGlyphString* glyphs = glyphItem->glyphs;
        // Offsets on the item and fonts that are not Cairo fonts are not reproduced by showLine.
        // Returning null gives the whole line to Pango, so one such run decides for all its
        // neighbours.
        if (glyphItem->y_offset || glyphItem->start_x_offset || glyphItem->end_x_offset ||
            !item->analysis.font || !PANGO_IS_CAIRO_FONT(item->analysis.font))
            return nullptr;
        GlyphRun run;
        for (GSList* attributes = item->analysis.extra_attrs; attributes; attributes = attributes->next) {
            const auto* attribute = static_cast<const PangoAttribute*>(attributes->data);
            // The foreground colour is carried over to the run. A font description has already
            // taken effect in the item's font, and the hyphen attribute paints nothing itself.
            // Anything else, an underline for example, needs Pango's own renderer. An attribute
            // newly used in the text therefore still draws correctly, only by the slower path.
            switch (static_cast<int>(attribute->klass->type)) {
                case PANGO_ATTR_FOREGROUND:
                    run.color = reinterpret_cast<const PangoAttrColor*>(attribute)->color;
                    break;
                case PANGO_ATTR_FONT_DESC:
                case PANGO_ATTR_INSERT_HYPHENS: break;
                default: return nullptr;
            }
        }
        cairo_scaled_font_t* font = pango_cairo_font_get_scaled_font(PANGO_CAIRO_FONT(item->analysis.font));
        if (!font || cairo_scaled_font_status(font) != CAIRO_STATUS_SUCCESS) return nullptr;
        // Pango's font owns the scaled font it returned, so the run takes a reference of its own
        // and the deleter gives it back.
        run.font = {cairo_scaled_font_reference(font),
                    [](cairo_scaled_font_t* held) { cairo_scaled_font_destroy(held); }};
        run.x = static_cast<double>(lineX) / PANGO_SCALE;
        // `position` is the pen within the run, in Pango units. An empty glyph is not stored but
        // its width still moves the pen, so the glyphs after it keep their place.
        int position = 0;
        for (int index = 0; index < glyphs->num_glyphs; ++index) {
            const PangoGlyphInfo& glyph = glyphs->glyphs[index];
            if (glyph.glyph != PANGO_GLYPH_EMPTY) {
                if (glyph.glyph & PANGO_GLYPH_UNKNOWN_FLAG) return nullptr;
                run.glyphs.push_back({glyph.glyph,
                                      static_cast<double>(position + glyph.geometry.x_offset) / PANGO_SCALE,
                                      static_cast<double>(glyph.geometry.y_offset) / PANGO_SCALE});
            }
            position += glyph.geometry.width;
        }
        // An odd bidirectional level means the run reads right to left.
        const bool backward = (item->analysis.level & 1) != 0;
        PangoGlyphItemIter clusters{};
        if (pango_glyph_item_iter_init_start(&clusters, glyphItem, text)) {
            do {
                // In a backward run the glyph indices of a cluster fall: start 4 and end 2 mean
                // the two glyphs 4 and 3, the end being exclusive. The bounds below turn both
                // directions into a rising loop, here from 3 up to but not including 5. A forward
                // cluster with start 2 and end 4 visits 2 and 3.
                int glyphCount = backward ? clusters.start_glyph - clusters.end_glyph
                                          : clusters.end_glyph - clusters.start_glyph;
                for (int index = std::min(clusters.start_glyph, clusters.end_glyph + 1);
                     index < std::max(clusters.start_glyph + 1, clusters.end_glyph);
                     ++index) {
                    // Empty glyphs were left out of run.glyphs, so they must leave the count as
                    // well. Cairo requires the clusters to add up to exactly the glyphs and the
                    // bytes passed with them.
                    if (glyphs->glyphs[index].glyph == PANGO_GLYPH_EMPTY) --glyphCount;
                }
                run.clusters.push_back({clusters.end_index - clusters.start_index, glyphCount});
            } while (pango_glyph_item_iter_next_cluster(&clusters));
        }
        // The item's offset and length are bytes of the layout's UTF-8 text. The copy lets the run
        // be drawn without looking at the layout again.
        run.text.assign(text + item->offset, static_cast<std::size_t>(item->length));
        run.flags = backward ? CAIRO_TEXT_CLUSTER_FLAG_BACKWARD : cairo_text_cluster_flags_t{};
        lineX += pango_glyph_string_get_width(glyphItem->glyphs);
        runs->push_back(std::move(run));
    }
    return runs;
}

/// Draws a line from its prepared runs with the calls Pango's renderer would make, so the PDF
/// is the same byte for byte; without runs, through Pango.
void showLine(cairo_t* context, PangoLayout* layout, const GlyphRuns& runs, double x, double baseline) {
    cairo_move_to(context, x, baseline);
    if (!runs || !cairo_surface_has_show_text_glyphs(cairo_get_target(context))) {
        if (PangoLayoutLine* line = pango_layout_get_line_readonly(layout, 0))
            pango_cairo_show_layout_line(context, line);
        return;
    }
    // Pango starts from the current point, which Cairo keeps in fixed point.
    double originX = 0, originY = 0;
    cairo_get_current_point(context, &originX, &originY);
    // The prepared runs are shared and constant, so glyphs are copied before they are moved to
    // their place on the page. The buffer is kept per thread to reuse its memory from run to run.
    thread_local std::vector<cairo_glyph_t> placed;
    for (const GlyphRun& run : *runs) {
        const double baseX = originX + run.x;
        placed.assign(run.glyphs.begin(), run.glyphs.end());
        for (cairo_glyph_t& glyph : placed) {
            glyph.x = baseX + glyph.x;
            glyph.y = glyph.y == 0 ? originY : originY + glyph.y;
        }
        // Save and restore confine the run's colour and font to the run. One without a colour of
        // its own paints with whatever source the context had before. Pango's colour channels have
        // 16 bits, hence the division by 65535.
        cairo_save(context);
        if (run.color)
            cairo_set_source_rgba(
                context, run.color->red / 65535., run.color->green / 65535., run.color->blue / 65535., 1.);
        cairo_set_scaled_font(context, run.font.get());
        cairo_show_text_glyphs(context,
                               run.text.data(),
                               static_cast<int>(run.text.size()),
                               placed.data(),
                               static_cast<int>(placed.size()),
                               run.clusters.data(),
                               static_cast<int>(run.clusters.size()),
                               run.flags);
        cairo_restore(context);
    }
    // Puts the current point back at the line's origin, whatever the glyph calls did to it.
    cairo_move_to(context, originX, originY);
}

// Adds a paragraph style over the whole text that sets its direction. An empty text has no range
// to carry one and comes back unchanged.
AttributedText leftToRight(AttributedText text) {
    if (!text.text.empty())
        text.paragraphStyles.push_back({{0, text.length()}, WritingDirection::leftToRight});
    return text;
}

/// The cluster boundaries of the text, 0 first and its length last.
std::vector<std::int64_t> clusterBoundaries(const std::u16string& text) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_FAILURE(status)) platform::fatal("page drawer: no ICU character break iterator");
    // Wraps the characters without copying them, and false says that they need not end in a zero.
    // The text must stay unchanged while the iterator runs.
    const icu::UnicodeString alias(false, text.data(), static_cast<int32_t>(text.size()));
    clusters->setText(alias);
    std::vector<std::int64_t> result;
    for (int32_t boundary = clusters->first(); boundary != icu::BreakIterator::DONE;
         boundary = clusters->next()) {
        result.push_back(boundary);
    }
    return result;
}
/// The text as one line, cut to the longest run of whole clusters that fits `maxWidth` followed
/// by "…". Laid out on the thread's context of its direction, which never changes, so the line
/// stays as made while it waits to be drawn.
TruncatedLine truncatedLine(const AttributedText& text, double maxWidth) {
    const auto measured = [](const AttributedText& candidate) {
        const WritingDirection direction =
            TextLayout::paragraphDirection(candidate, 0).value_or(WritingDirection::leftToRight);
        TruncatedLine line{
            .layout = shared(PangoText::makeLayout(
                candidate, {0, candidate.length()}, direction, PangoText::directionContext(direction)))};
        line.width = PangoText::width(line.layout.get());
        return line;
    };
    TruncatedLine line = measured(text);
    if (line.width > maxWidth) {
        // The longest prefix of whole clusters that fits with the token: an ellipsizing
        // layout would keep the hidden characters in the PDF's text layer.
        const TextStyle style = text.styleAt(text.length() - 1);
        const auto boundaries = clusterBoundaries(text.text);
        const auto candidate = [&](std::size_t clusters) {
            AttributedText cut = text.substring({0, boundaries[clusters]});
            cut.append(attributedText("\u2026", style.font, style.color));
            return cut;
        };
        // Binary search over the number of clusters kept, on the assumption that more clusters are
        // never narrower. The whole text is known not to fit, so `high` starts there and is not
        // tried. With 5 clusters of which 3 fit, 3 is tried and kept, 4 is tried and refused, and
        // the search ends with `fitting` at 3. If not even one fits, it stays 0 and the ellipsis
        // stands alone, even when that is wider than maxWidth.
        std::size_t fitting = 0;
        std::size_t low = 1, high = boundaries.size() - 1;
        while (low < high) {
            const std::size_t middle = (low + high) / 2;
            if (measured(candidate(middle)).width <= maxWidth) {
                fitting = middle;
                low = middle + 1;
            } else {
                high = middle;
            }
        }
        line = measured(candidate(fitting));
    }
    // Glyph runs are extracted for the final line only; the candidates were needed just for their
    // widths.
    line.runs = glyphRuns(line.layout.get());
    return line;
}

/// A surface of its own over a decoded picture's pixels and JPEG encoding, which it keeps. Cairo
/// writes every surface it is given as an image of the PDF: one surface drawn twice on a page
/// would be listed twice in the page's resources.
std::shared_ptr<cairo_surface_t> surfaceOfItsOwn(const std::shared_ptr<cairo_surface_t>& decoded) {
    // The new surface borrows the decoded picture's pixels instead of copying them, so the decoded
    // surface has to live at least as long. A shared pointer to it hangs on the new surface as
    // user data and is deleted along with it.
    cairo_surface_t* source = decoded.get();
    cairo_surface_t* own = cairo_image_surface_create_for_data(cairo_image_surface_get_data(source),
                                                               cairo_image_surface_get_format(source),
                                                               cairo_image_surface_get_width(source),
                                                               cairo_image_surface_get_height(source),
                                                               cairo_image_surface_get_stride(source));
    // Cairo tells user data apart by the address of its key, which is why the key is static; its
    // content does not matter.
    static cairo_user_data_key_t keptKey;
    auto* kept = new std::shared_ptr<cairo_surface_t>(decoded);
    if (cairo_surface_set_user_data(own, &keptKey, kept, [](void* held) {
            delete static_cast<std::shared_ptr<cairo_surface_t>*>(held);
        }) != CAIRO_STATUS_SUCCESS) {
        // The callback was not installed, so the holder is deleted by hand. The decoded surface
        // itself is returned, since without the holder nothing would keep the borrowed pixels
        // alive.
        delete kept;
        cairo_surface_destroy(own);
        return decoded;
    }
    const unsigned char* jpeg = nullptr;
    unsigned long jpegLength = 0;
    cairo_surface_get_mime_data(source, CAIRO_MIME_TYPE_JPEG, &jpeg, &jpegLength);
    // The bytes belong to the decoded picture, kept as long as this surface.
    if (jpeg) cairo_surface_set_mime_data(own, CAIRO_MIME_TYPE_JPEG, jpeg, jpegLength, nullptr, nullptr);
    return {own, cairo_surface_destroy};
}

/// The footer's page number text and Bates label, laid out ahead of drawing.
void prepareFooter(PreparedPage& page, const PageFooter& footer, const Fonts& fonts, double contentWidth) {
    const std::string pageText =
        "Page " + std::to_string(footer.pageNumber) + " of " + std::to_string(footer.pageCount);
    page.pageText = truncatedLine(attributedText(pageText, fonts.small, Ink::black), contentWidth);
    if (footer.batesLabel)
        page.batesText = truncatedLine(attributedText(*footer.batesLabel, fonts.smallBold, Ink::black),
                                       0.3 * contentWidth);
    page.footer = footer;
}
}  // namespace

// Waits for jobs still running when a batch is dropped unfinished. It does not call get, so a
// job's exception stays in its future instead of leaving the destructor. After finishPreparing the
// list is empty and there is nothing to wait for.
PreparingPages::~PreparingPages() {
    for (auto& future : m_done) {
        if (future.valid()) future.wait();
    }
}

// Without a pool the drawer uses the shared render pool, and without a picture cache it makes its
// own. A pool passed in must outlive the drawer, as only a reference to it is kept.
PageDrawer::PageDrawer(cairo_t* context, PageGeometry geometry, Fonts fonts, std::string headerTitle,
                       platform::ThreadPool* pool, std::shared_ptr<PictureCache> pictures)
    : m_context(context),
      m_geometry(geometry),
      m_fonts(std::move(fonts)),
      m_headerTitle(std::move(headerTitle)),
      m_pool(pool ? *pool : renderPool()),
      m_pictures(pictures ? std::move(pictures) : std::make_shared<PictureCache>()) {}

// Releases may still be running on the pool; the drawer does not go away before they end.
PageDrawer::~PageDrawer() {
    for (auto& future : m_releasing) future.wait();
}

// Destroys drawn pages on the pool so that the drawing thread does not spend time freeing layouts
// and surfaces. Futures of finished releases are dropped first, which keeps the list from growing
// with each call.
void PageDrawer::release(std::vector<PreparedPage> pages) {
    std::erase_if(m_releasing, [](const std::future<void>& future) {
        return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
    });
    auto owned = std::make_shared<std::vector<PreparedPage>>(std::move(pages));
    m_releasing.push_back(m_pool.submit([owned = std::move(owned)]() mutable { owned.reset(); }));
}

// Prepares without footers, so drawFooter will lay those out as each page is drawn.
std::vector<PreparedPage> PageDrawer::preparePages(const std::vector<Page>& pages) {
    PreparingPages batch = startPreparing(pages, {});
    return finishPreparing(batch);
}

// Waits for every job before asking any for its result. get rethrows a job's exception, and
// leaving at the first one could otherwise let the other jobs go on writing. A batch can be
// finished only once, because its pages are moved out and the pointer is cleared.
std::vector<PreparedPage> PageDrawer::finishPreparing(PreparingPages& batch) {
    std::vector<std::future<void>> done = std::move(batch.m_done);
    batch.m_done.clear();
    for (auto& future : done) future.wait();
    for (auto& future : done) future.get();
    std::vector<PreparedPage> prepared = std::move(*batch.m_pages);
    batch.m_pages.reset();
    return prepared;
}

PreparingPages PageDrawer::startPreparing(std::vector<Page> pages, std::vector<PageFooter> footers) {
    // 1. Count the batch and give every operation an empty slot. The jobs share the batch with
    //    the caller, so one that gives up early leaves them nothing dangling.
    ++pageIndex;
    struct Use {
        std::size_t page, row, op;
        const std::vector<LineSpec>* specs;
    };
    struct ImageJob {
        std::size_t page, row, op;
        const DrawOp::Image* image;
    };
    struct Batch {
        std::vector<PreparedPage> prepared;
        std::vector<const AttributedText*> strings;
        std::map<const AttributedText*, std::vector<Use>> uses;
        std::vector<PageFooter> footers;
        Fonts fonts;
    };
    auto batch = std::make_shared<Batch>();
    batch->prepared.resize(pages.size());
    batch->footers = std::move(footers);
    batch->fonts = m_fonts;
    std::vector<ImageJob> imageJobs;
    for (std::size_t pageIndexInBatch = 0; pageIndexInBatch < pages.size(); ++pageIndexInBatch) {
        PreparedPage& target = batch->prepared[pageIndexInBatch];
        // The page moves into the batch before pointers to its strings, line specs and images are
        // taken. `prepared` already has its final size, so those pointers hold until
        // finishPreparing moves the pages out, after the last job.
        target.page = std::move(pages[pageIndexInBatch]);
        target.lines.resize(target.page.rows.size());
        target.images.resize(target.page.rows.size());
        for (std::size_t row = 0; row < target.page.rows.size(); ++row) {
            const auto& ops = target.page.rows[row].row.ops;
            target.lines[row].resize(ops.size());
            target.images[row].resize(ops.size());
            for (std::size_t op = 0; op < ops.size(); ++op) {
                if (const auto* text = std::get_if<DrawOp::Text>(&ops[op].value); text && text->text) {
                    // Strings are told apart by address, not content. One string spread over
                    // several rows or pages is listed once, with all its uses, and so is handled
                    // by a single job.
                    auto& list = batch->uses[text->text.get()];
                    if (list.empty()) batch->strings.push_back(text->text.get());
                    list.push_back({pageIndexInBatch, row, op, &text->lines});
                } else if (const auto* image = std::get_if<DrawOp::Image>(&ops[op].value)) {
                    imageJobs.push_back({pageIndexInBatch, row, op, image});
                }
            }
        }
    }
    // 2. Lines, a run of distinct strings per job (a few per worker, so the pool's hand-over
    //    does not cost more than the lines); pictures, one job each; the footers, one job. Each
    //    writes its own slots.
    PreparingPages result;
    const auto submit = [&](std::function<void()> job) {
        result.m_done.push_back(m_pool.submit(std::move(job)));
    };
    const std::size_t stringCount = batch->strings.size();
    // With 4 threads and 100 strings there are 16 runs, the first covering 0 to 6 and the second 6
    // to 12. With 10 strings there are 10 runs of one. Neighbouring runs share a bound, so no
    // string is skipped or taken twice, and with no strings the loop, and its division by `runs`,
    // is not reached.
    const std::size_t runs = std::min(stringCount, std::max<std::size_t>(m_pool.threadCount(), 1) * 4);
    for (std::size_t run = 0; run < runs; ++run) {
        const std::size_t first = stringCount * run / runs;
        const std::size_t last = stringCount * (run + 1) / runs;
        submit([batch, first, last] {
            for (std::size_t index = first; index < last; ++index) {
                const AttributedText* string = batch->strings[index];
                for (const Use& use : batch->uses.at(string)) {
                    auto& lines = batch->prepared[use.page].lines[use.row][use.op];
                    for (const LineSpec& lineSpec : *use.specs)
                        lines.push_back(prepareLine(*string, lineSpec.range));
                }
            }
        });
    }
    // The job holds its own share of the picture cache, besides the batch that owns the operation
    // it points to.
    for (const ImageJob& job : imageJobs) {
        submit([batch, job, pictures = m_pictures] {
            PageImages::EmbeddableImage picture =
                pictures->load(job.image->url.path(),
                               PageImages::drawnPixelSize(job.image->rect.width, job.image->rect.height));
            if (picture.surface) picture.surface = surfaceOfItsOwn(picture.surface);
            batch->prepared[job.page].images[job.row][job.op] = std::move(picture);
        });
    }
    if (!batch->footers.empty()) {
        submit([batch, contentWidth = m_geometry.contentWidth()] {
            for (std::size_t page = 0; page < batch->prepared.size() && page < batch->footers.size(); ++page)
                prepareFooter(batch->prepared[page], batch->footers[page], batch->fonts, contentWidth);
        });
    }
    // The caller's view of the batch shares its owner.
    result.m_pages = std::shared_ptr<std::vector<PreparedPage>>(batch, &batch->prepared);
    return result;
}

// Painting order is stacking order: bubbles, redaction boxes, the rows' own operations, then
// header and footer. cairo_show_page ends the page, so everything has to be drawn before it. The
// prepared page must have an entry in `lines` and `images` for every row, as startPreparing makes
// them; only the operation index is checked.
void PageDrawer::drawPage(const PreparedPage& prepared, std::int64_t pageNumber, std::int64_t pageCount,
                          const std::optional<std::string>& batesLabel) {
    const auto& rows = prepared.page.rows;
    drawBubbleBackgrounds(rows);
    // Redaction boxes go under the white redaction labels.
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const auto& ops = rows[row].row.ops;
        for (std::size_t op = 0; op < ops.size() && op < prepared.lines[row].size(); ++op) {
            const auto* text = std::get_if<DrawOp::Text>(&ops[op].value);
            if (!text) continue;
            const auto& lines = prepared.lines[row][op];
            for (std::size_t line = 0; line < lines.size() && line < text->lines.size(); ++line) {
                const LineSpec& lineSpec = text->lines[line];
                const double baseline = rows[row].y + lineSpec.baseline;
                for (const PreparedLine::Box& box : lines[line].redactionBoxes) {
                    // The box reaches 1.5 units above the ascent and 1.5 below the descent. An
                    // ascent of 10 and a descent of 3 give a height of 16. min and abs put the
                    // edges in order whichever way Pango reported the span.
                    fillRect(m_context,
                             {lineSpec.x + std::min(box.x1, box.x2),
                              baseline - box.ascent - 1.5,
                              std::abs(box.x2 - box.x1),
                              box.ascent + box.descent + 3},
                             Ink::redactionBlack);
                }
            }
        }
    }
    for (std::size_t row = 0; row < rows.size(); ++row) {
        const auto& ops = rows[row].row.ops;
        for (std::size_t op = 0; op < ops.size(); ++op) {
            // Empty defaults for operations without a slot. They are static and constant, so the
            // references below bind to them without a copy.
            static const std::vector<PreparedLine> noLines;
            static const PageImages::EmbeddableImage noImage;
            const auto& lines = op < prepared.lines[row].size() ? prepared.lines[row][op] : noLines;
            const auto& image = op < prepared.images[row].size() ? prepared.images[row][op] : noImage;
            drawOp(ops[op], lines, image, rows[row].y);
        }
    }
    if (prepared.page.showsHeader) drawHeader();
    drawFooter(prepared, pageNumber, pageCount, batesLabel);
    cairo_show_page(m_context);
}

// Consecutive rows with the same bubble id become one rounded rectangle. Its bottom follows the
// last row that is not a spacer, so a trailing spacer adds no height, while one between two rows
// is covered. Rows at 100 and 126, each 20 high, with a spacer between them, give a bottom of 146
// and, with 6 units of padding on both sides, a shape from 94 to 152.
void PageDrawer::drawBubbleBackgrounds(const std::vector<PlacedRow>& rows) {
    for (std::size_t index = 0; index < rows.size();) {
        const auto& bubble = rows[index].row.bubble;
        if (!bubble) {
            ++index;
            continue;
        }
        const double top = rows[index].y;
        double bottom = rows[index].y + rows[index].row.height;
        std::size_t next = index + 1;
        for (; next < rows.size() && rows[next].row.bubble && rows[next].row.bubble->id == bubble->id;
             ++next) {
            if (!rows[next].row.isSpacer) bottom = rows[next].y + rows[next].row.height;
        }
        const double x = bubble->x, y = top - 6, width = bubble->width, height = bottom - top + 12;
        constexpr double radius = 9;
        // Cairo's angles grow clockwise on the page because y points down. The corners run from
        // top right round to top left, and each arc adds the straight edge from the one before.
        cairo_new_sub_path(m_context);
        cairo_arc(m_context, x + width - radius, y + radius, radius, -std::numbers::pi / 2, 0);
        cairo_arc(m_context, x + width - radius, y + height - radius, radius, 0, std::numbers::pi / 2);
        cairo_arc(m_context, x + radius, y + height - radius, radius, std::numbers::pi / 2, std::numbers::pi);
        cairo_arc(m_context, x + radius, y + radius, radius, std::numbers::pi, 3 * std::numbers::pi / 2);
        cairo_close_path(m_context);
        cairo_set_fill_rule(m_context, CAIRO_FILL_RULE_WINDING);
        setColor(m_context, bubble->color);
        cairo_fill(m_context);
        index = next;
    }
}

// Rectangles and baselines in an operation are relative to its row, so rowY is added to each
// vertical position; horizontal positions are already the page's.
void PageDrawer::drawOp(const DrawOp& op, const std::vector<PreparedLine>& lines,
                        const PageImages::EmbeddableImage& picture, double rowY) {
    if (const auto* text = std::get_if<DrawOp::Text>(&op.value)) {
        for (std::size_t line = 0; line < lines.size() && line < text->lines.size(); ++line) {
            showLine(m_context,
                     lines[line].layout.get(),
                     lines[line].runs,
                     text->lines[line].x,
                     rowY + text->lines[line].baseline);
        }
    } else if (const auto* fill = std::get_if<DrawOp::Fill>(&op.value)) {
        fillRect(
            m_context, {fill->rect.x, rowY + fill->rect.y, fill->rect.width, fill->rect.height}, fill->color);
    } else if (const auto* stroke = std::get_if<DrawOp::Stroke>(&op.value)) {
        strokeRect(m_context,
                   {stroke->rect.x, rowY + stroke->rect.y, stroke->rect.width, stroke->rect.height},
                   stroke->color);
    } else if (const auto* image = std::get_if<DrawOp::Image>(&op.value)) {
        const Rect rect{image->rect.x, rowY + image->rect.y, image->rect.width, image->rect.height};
        if (!picture.surface) {
            // A picture too large to draw is still exported: only an unreadable one is missing.
            if (picture.refusal == PageImages::ImageRefusal::tooLarge) {
                drawUnavailableBox(RenderText::pictureTooLarge, rect);
            } else {
                failedImages.insert(image->attachmentID);
                drawUnavailableBox(RenderText::attachmentUnreadable, rect);
            }
            return;
        }
        cairo_surface_t* surface = picture.surface.get();
        const int width = cairo_image_surface_get_width(surface);
        const int height = cairo_image_surface_get_height(surface);
        if (width <= 0 || height <= 0) return;
        cairo_save(m_context);
        cairo_translate(m_context, rect.x, rect.y);
        // Scales the pixel grid to the rectangle: a picture 600 pixels wide in a rectangle of 300
        // is drawn at 0.5. The check above keeps zero out of the divisions, and the restore below
        // undoes both scale and translation.
        cairo_scale(m_context, rect.width / width, rect.height / height);
        cairo_set_source_surface(m_context, surface, 0, 0);
        cairo_pattern_set_filter(cairo_get_source(m_context), CAIRO_FILTER_BEST);
        cairo_pattern_set_extend(cairo_get_source(m_context), CAIRO_EXTEND_NONE);
        cairo_paint(m_context);
        cairo_restore(m_context);
        ++embeddedImages;
    }
}

template <class Place>
void PageDrawer::drawTruncated(const AttributedText& text, double maxWidth, double baseline, Place place) {
    drawLine(truncatedLine(text, maxWidth), baseline, place);
}

// `place` receives the width of the line after cutting and returns its left edge, which lets
// callers centre it or set it against the right margin.
template <class Place>
void PageDrawer::drawLine(const TruncatedLine& line, double baseline, Place place) {
    showLine(m_context, line.layout.get(), line.runs, place(line.width), baseline);
}

// Remembers one line per cache and lays it out again only when the text or the width differs, so a
// header repeated on every page is made once. The returned reference holds until the same cache is
// filled again.
const TruncatedLine& PageDrawer::cachedLine(std::optional<CachedLine>& cache, const AttributedText& text,
                                            double maxWidth) {
    if (!cache || cache->maxWidth != maxWidth || cache->text != text)
        cache = CachedLine{.text = text, .maxWidth = maxWidth, .line = truncatedLine(text, maxWidth)};
    return cache->line;
}

void PageDrawer::drawHeader() {
    const double contentWidth = m_geometry.contentWidth();
    // The label has to be drawn before the title, because its `place` callback records the width
    // that the title must leave free. With a content width of 500 and a label of 60, the title
    // gets 500 - 60 - 16 = 424. Without a label, labelWidth stays 0.
    double labelWidth = 0;
    if (exhibitLabel && !exhibitLabel->empty()) {
        drawLine(cachedLine(m_labelLine,
                            attributedText(*exhibitLabel, m_fonts.smallBold, Ink::black),
                            0.3 * contentWidth),
                 m_geometry.headerBaseline,
                 [&](double width) {
                     labelWidth = width;
                     return m_geometry.marginX + contentWidth - width;
                 });
    }
    drawLine(cachedLine(m_titleLine,
                        leftToRight(attributedText(m_headerTitle, m_fonts.small, Ink::black)),
                        contentWidth - labelWidth - 16),
             m_geometry.headerBaseline,
             [&](double) { return m_geometry.marginX; });
    fillRect(m_context, {m_geometry.marginX, m_geometry.headerRule - 0.5, contentWidth, 0.5}, Ink::ruleGrey);
}

void PageDrawer::drawFooter(const PreparedPage& prepared, std::int64_t pageNumber, std::int64_t pageCount,
                            const std::optional<std::string>& batesLabel) {
    const double contentWidth = m_geometry.contentWidth();
    // On a page 792 high the baseline lies at 760 and the rule above it covers 747.5 to 748.
    const double baseline = m_geometry.size.height - 32;
    fillRect(
        m_context, {m_geometry.marginX, m_geometry.size.height - 44.5, contentWidth, 0.5}, Ink::ruleGrey);
    // The prepared texts are used only if number, count and Bates label all equal those they were
    // made for. Otherwise the footer is laid out here, so a page prepared as 3 of 12 but drawn as
    // 4 of 12 shows the right number.
    const bool laidOut = prepared.footer == PageFooter{pageNumber, pageCount, batesLabel};
    const auto centred = [&](double width) { return m_geometry.marginX + (contentWidth - width) / 2; };
    if (laidOut) {
        drawLine(prepared.pageText, baseline, centred);
    } else {
        const std::string pageText =
            "Page " + std::to_string(pageNumber) + " of " + std::to_string(pageCount);
        drawTruncated(attributedText(pageText, m_fonts.small, Ink::black), contentWidth, baseline, centred);
    }
    if (batesLabel) {
        const auto right = [&](double width) { return m_geometry.marginX + contentWidth - width; };
        if (laidOut) {
            drawLine(prepared.batesText, baseline, right);
        } else {
            drawTruncated(attributedText(*batesLabel, m_fonts.smallBold, Ink::black),
                          0.3 * contentWidth,
                          baseline,
                          right);
        }
    }
    if (footerLeft && !footerLeft->empty()) {
        drawLine(cachedLine(m_footerLeftLine,
                            attributedText(*footerLeft, m_fonts.meta, Ink::darkGrey),
                            0.33 * contentWidth),
                 baseline,
                 [&](double) { return m_geometry.marginX; });
    }
}

void PageDrawer::drawUnavailableBox(std::string_view message, const Rect& rect) {
    fillRect(m_context, rect, Ink::paleGrey);
    strokeRect(m_context, rect, Ink::darkGrey);
    const auto centred = [&rect](double width) { return rect.x + rect.width / 2 - width / 2; };
    // The sentence whole, on as many lines as the box's width needs. The layout gives a picture
    // too small to hold it a box of the size of a missing one when it cannot be drawn; a box that
    // still cannot hold it keeps one line cut to its width.
    if (!UnavailableBox::holds({message}, m_fonts, rect.width, rect.height)) {
        drawTruncated(attributedText(message, m_fonts.metaBold, Ink::black),
                      std::max(rect.width - 8, 20.0),
                      rect.y + rect.height / 2 + 3,
                      centred);
        return;
    }
    // The lines are stacked as one block centred in the box: two lines of 14 in a box 100 high
    // start 36 below its top. Each baseline is the row's top plus the ascent and half the leading,
    // which spreads the leading evenly above and below the text.
    const std::vector<LaidLine> lines = UnavailableBox::lines(message, m_fonts, rect.width);
    double total = 0;
    for (const LaidLine& line : lines) total += TextLayout::rowHeight(line);
    double top = rect.y + (rect.height - total) / 2;
    for (const LaidLine& line : lines) {
        drawLine(truncatedLine(line.text->substring(line.range), rect.width - 8),
                 top + line.ascent + TextLayout::rowLeading(line) / 2,
                 centred);
        top += TextLayout::rowHeight(line);
    }
}
}  // namespace pelliton
