/*
 * Turns one selection of messages, events and calls into a paginated PDF exhibit. The layout runs
 * twice through the same section builder. The first pass records line breaks, counts pages and
 * notes where each item lands, and the second replays those breaks. Between them the verification
 * page is measured, because the page total it prints includes its own length. In the second pass
 * one thread lays out and queues batches of pages while the calling thread draws them in order,
 * and the two share a locked handoff. The outline, the write check and the result follow once that
 * thread has been joined.
 */
#include "messages/render/ExhibitPDFRenderer.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>
#include <utility>

#include <cairo-pdf.h>
#include <cairo.h>

#include "messages/records/KeyedCoding.h"
#include "messages/render/BatesLabels.h"
#include "messages/render/DocumentBuilder.h"
#include "messages/render/DrawableText.h"
#include "messages/render/PageDrawer.h"
#include "messages/render/PageImages.h"
#include "messages/render/PageStream.h"
#include "messages/render/PicturePrefetch.h"
#include "messages/render/RenderInput.h"
#include "messages/render/RenderPool.h"
#include "platform/Cancellation.h"
#include "workbook/ExportError.h"
#include "workbook/TimeZone.h"

namespace pelliton {
namespace {
// Pages per batch. Preparation starts before a batch waits for room, so with three batches queued,
// a fourth waiting and a fifth being drawn, up to 60 pages can be held at once.
constexpr std::size_t drawBatch = 12;
/// Batches prepared ahead of the one being drawn.
constexpr std::size_t batchesInFlight = 3;

struct SurfaceDeleter {
    void operator()(cairo_surface_t* surface) const noexcept { cairo_surface_destroy(surface); }
};
struct ContextDeleter {
    void operator()(cairo_t* context) const noexcept { cairo_destroy(context); }
};

// Zero-based page indices of the sections' first pages; the outline adds 1 to them. `calls` stays
// empty when the selection has no calls, and then no outline entry is made.
struct SectionStarts {
    std::int64_t messages = 0;
    std::optional<std::int64_t> calls{};
};

// Starts a section on a new page. Rows still pending are flushed before `showsHeader` changes, so
// they are placed under the setting they were added with.
void open(PageStream& stream, bool showsHeader) {
    stream.flush(true);
    stream.showsHeader = showsHeader;
    stream.finishPage();
}

void appendPending(PageStream& stream, std::vector<Row> rows) {
    for (Row& row : rows) stream.pending.push_back(std::move(row));
}

// Both passes go through here, so sections and rows come in the same order each time. The replayed
// line breaks depend on that: a step taken in only one pass would put the tape out of step.
SectionStarts layoutSections(DocumentBuilder& builder, PageStream& stream,
                             const std::function<void(double)>& progress) {
    SectionStarts starts;
    const RenderInput& input = builder.input();
    if (input.options.includeCoverPage) {
        open(stream, false);
        appendPending(stream, builder.coverPage().rows);
        stream.flush(false);
        stream.flush(true);
    }
    open(stream, true);
    // Read after `open` and before any row of the section is placed, so it is the index of the
    // section's first page. A value of 1 becomes the outline link "page=2".
    starts.messages = stream.pageCount;
    // Rows arrive in portions and are flushed as they come, so pages can leave the stream while
    // the section is still being built. The final `flush(true)` waits until the last portion is
    // in.
    builder.messagesSection(progress, [&stream](std::vector<Row> rows) {
        appendPending(stream, std::move(rows));
        stream.flush(false);
    });
    stream.flush(true);
    if (!input.selection.calls.empty()) {
        open(stream, true);
        starts.calls = stream.pageCount;
        appendPending(stream, builder.callsSection().rows);
        stream.flush(false);
        stream.flush(true);
    }
    return starts;
}

/// The characters the row draws as U+FFFD or leaves out.
std::int64_t undrawableIn(const Row& row) {
    // Counts over the laid-out lines rather than the whole string, so text that was given no line
    // in this row adds nothing. Operations that are not text, or that carry none, are skipped.
    std::int64_t count = 0;
    for (const DrawOp& op : row.ops) {
        const auto* text = std::get_if<DrawOp::Text>(&op.value);
        if (!text || !text->text) continue;
        for (const LineSpec& line : text->lines)
            count += DrawableText::undrawableCount(text->text->text, line.range);
    }
    return count;
}

std::int64_t undrawableIn(const std::vector<Row>& rows) {
    std::int64_t count = 0;
    for (const Row& row : rows) count += undrawableIn(row);
    return count;
}

std::int64_t undrawableIn(const Page& page) {
    std::int64_t count = 0;
    for (const PlacedRow& placed : page.rows) count += undrawableIn(placed.row);
    return count;
}

/// The pages the verification page fills for `totalPages`, on a stream of its own.
std::int64_t measureSection(const PageGeometry& geometry, const Section& section) {
    // The pages are collected only to be counted and are dropped on return. Nothing reaches the
    // real streams.
    std::vector<Page> pages;
    PageStream stream(geometry, PageStream::pageCollector(pages));
    stream.flush(true);
    stream.showsHeader = section.showsHeader;
    if (section.startsNewPage || !stream.current) stream.finishPage();
    appendPending(stream, section.rows);
    stream.flush(false);
    stream.flush(true);
    stream.finish();
    return static_cast<std::int64_t>(pages.size());
}

// Keys that `info` lacks are left unset in the PDF.
void setMetadata(cairo_surface_t* surface, const std::map<std::string, std::string>& info) {
    const std::pair<const char*, cairo_pdf_metadata_t> keys[] = {{"Title", CAIRO_PDF_METADATA_TITLE},
                                                                 {"Author", CAIRO_PDF_METADATA_AUTHOR},
                                                                 {"Subject", CAIRO_PDF_METADATA_SUBJECT},
                                                                 {"Keywords", CAIRO_PDF_METADATA_KEYWORDS},
                                                                 {"Creator", CAIRO_PDF_METADATA_CREATOR}};
    for (const auto& [key, metadata] : keys) {
        // Cairo refuses a noncharacter here and fails the whole file.
        if (const auto found = info.find(key); found != info.end())
            cairo_pdf_surface_set_metadata(
                surface, metadata, DrawableText::withoutNoncharacters(found->second).c_str());
    }
}

/// The export's instant as the PDF's creation date, so that the same export writes the same
/// bytes; none when it is not a date the format can hold.
std::optional<std::string> creationDate(Date date) {
    // Has to come before the range check: NaN compares false with both bounds and would reach the
    // cast to `time_t`, which is undefined for it.
    if (!std::isfinite(date)) return std::nullopt;
    // `Date` counts seconds from the 2001 reference. Rounding goes down, so -0.5 becomes -1, and
    // all instants within one second give the same text.
    const double unixSeconds = std::floor(date) + static_cast<double>(workbook::unixSecondsAt2001);
    if (unixSeconds < 0 || unixSeconds > 253402300799.0) return std::nullopt;  // years 1970 to 9999
    const auto seconds = static_cast<std::time_t>(unixSeconds);
    std::tm parts{};
    if (!::gmtime_r(&seconds, &parts)) return std::nullopt;
    // The formatted date takes 20 characters and a terminator, so it fits. `strftime` returns 0
    // when it does not, and that yields no date.
    char text[32];
    if (std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &parts) == 0) return std::nullopt;
    return std::string(text);
}

// The link attribute cairo expects. `page` is 1-based, so callers add 1 to their page indices.
std::string outlineLink(std::int64_t page) { return "page=" + std::to_string(page); }

/// The PDF's file, written through our own stream so that a failed write, flush or close is
/// seen here and never half a file reported as written.
struct PDFFile {
    std::FILE* file = nullptr;
    bool failed = false;
    int code = 0;  // the system's error code of the first failure, when it gave one

    // Call it straight after the failed operation, before anything else can change `errno`. Later
    // failures leave the first code in place.
    void fail() {
        if (!failed) code = errno;
        failed = true;
    }
    // `closure` is the `PDFFile` given to cairo with the surface. After the first failure the
    // remaining data is discarded, and the caller learns of it from `close`.
    static cairo_status_t write(void* closure, const unsigned char* data, unsigned int length) {
        auto* self = static_cast<PDFFile*>(closure);
        // Cairo is told of no failure (its own error path leaks); the first one is kept here.
        if (!self->failed && std::fwrite(data, 1, length, self->file) != length) self->fail();
        return CAIRO_STATUS_SUCCESS;
    }
    /// Closes the file; false when anything could not be written.
    bool close() {
        // A repeated call touches no stream and returns the recorded outcome again.
        if (!file) return !failed;
        // Buffered bytes may meet a full disk only at this point, so the flush counts as a write
        // of its own.
        if (std::fflush(file) != 0) fail();
        if (std::fclose(file) != 0) fail();
        // `fclose` ends the stream even when it fails, so the pointer is cleared to keep the
        // destructor from closing it a second time.
        file = nullptr;
        return !failed;
    }
    // Reached with an open file only when an exception leaves `render` before `close`. The result
    // is ignored because that exception already reports the failure.
    ~PDFFile() {
        if (file) std::fclose(file);
    }
};
}  // namespace

std::string_view rawValue(BatesRange::CodingKeys key) {
    switch (key) {
        case BatesRange::CodingKeys::first: return "first";
        case BatesRange::CodingKeys::last: return "last";
    }
    return {};
}

nlohmann::json writeValue(const BatesRange& value) {
    nlohmann::json json = nlohmann::json::object();
    KeyedCoding::put(json, "first", value.first);
    KeyedCoding::put(json, "last", value.last);
    return json;
}

// The unnamed pointer carries no data; its type only selects this overload.
BatesRange readValue(const nlohmann::json& json, BatesRange*) {
    const nlohmann::json& object = KeyedCoding::requireObject(json);
    return BatesRange{.first = KeyedCoding::required<std::string>(object, "first"),
                      .last = KeyedCoding::required<std::string>(object, "last")};
}

// The message reads `url` before it is moved into `m_url`, because the base class is initialised
// ahead of the members.
ExhibitRenderError::ExhibitRenderError(Case kind, FileURL url, int code)
    : std::runtime_error("The PDF could not be created: " + url.path()),
      m_kind(kind),
      m_url(std::move(url)),
      m_code(code) {}

RenderResult ExhibitPDFRenderer::render(const ExportSelection& selection,
                                        const std::vector<SourceInfo>& sources, const ExhibitOptions& options,
                                        const std::vector<Redaction>& redactions,
                                        const std::map<std::string, std::string>& attachmentHashes,
                                        const FileURL& url, const Progress& progress) const {
    // Everything in `RenderAttachments` other than the hashes keeps its default.
    RenderAttachments attachments;
    attachments.hashes = attachmentHashes;
    return render(selection, sources, options, redactions, attachments, url, progress);
}

RenderResult ExhibitPDFRenderer::render(const ExportSelection& selection,
                                        const std::vector<SourceInfo>& sources, const ExhibitOptions& options,
                                        const std::vector<Redaction>& redactions,
                                        const RenderAttachments& attachments, const FileURL& url,
                                        const Progress& progress) const {
    const PageGeometry geometry{.size = size(pageSize)};
    DocumentBuilder builder(RenderInput{.selection = selection,
                                        .sources = sources,
                                        .options = options,
                                        .redactions = redactions,
                                        .attachments = attachments,
                                        .pageSize = pageSize,
                                        .exportDate = exportDate,
                                        .filterNotes = filterNotes,
                                        .sourceNotes = sourceNotes,
                                        .omittedBefore = omittedBefore,
                                        .scope = scope,
                                        .terms = redactionTerms,
                                        .version = version,
                                        .fingerprints = sourceFingerprints},
                            geometry);
    builder.cancellation = cancellation;
    builder.pool = pool;
    // One set of decoded pictures for the layout, which decodes those too small to hold the box
    // that would replace them, and for the drawer.
    builder.pictures = std::make_shared<PictureCache>();

    // The pictures of the pages the measuring pass lays out are decoded from then on, ahead of
    // the drawing, on every worker, each picture once, within the decode budget: the measuring
    // leaves workers idle while this thread places its rows.
    platform::ThreadPool& workers = pool ? *pool : renderPool();
    PicturePrefetch prefetch(builder.pictures, workers, {}, workers.threadCount());
    // Page indices start at 0, so -1 says that nothing has been drawn yet. The drawing loop moves
    // this mark forward after each batch.
    prefetch.drawnThrough(-1);

    // First pass: measure, recording every line break.
    std::map<std::int64_t, std::int64_t> anchors;
    // Summed while measuring, because the verification page prints the figure and has to be laid
    // out before the drawing pass begins.
    std::int64_t undrawable = 0;
    PageStream measuring(geometry, [&undrawable, &prefetch](Page page, std::int64_t index) {
        undrawable += undrawableIn(page);
        for (const PlacedRow& placed : page.rows) {
            for (const DrawOp& op : placed.row.ops) {
                if (const auto* image = std::get_if<DrawOp::Image>(&op.value)) {
                    prefetch.add(
                        {.page = index,
                         .path = image->url.path(),
                         .pixelSize = PageImages::drawnPixelSize(image->rect.width, image->rect.height)});
                }
            }
        }
    });
    // The first page wins: an item reported on pages 4 and 5 stays anchored to 4.
    measuring.onAnchor = [&anchors](std::int64_t item, std::int64_t page) {
        anchors.try_emplace(item, page);
    };
    // Recording covers only the body. It is switched off before the verification page is measured,
    // since that page is laid out several times and is not part of the replay.
    builder.tape.mode = LayoutTape::Mode::record;
    // Measuring takes the first 35 percent of the progress, so half of the layout reports 0.175.
    const SectionStarts starts = layoutSections(builder, measuring, [&progress](double fraction) {
        if (progress) progress(fraction * 0.35);
    });
    const std::int64_t bodyPages = measuring.finish();
    builder.tape.mode = LayoutTape::Mode::off;

    // The verification page's own length depends on the total it prints. It counts its own
    // undrawable characters too, which do not depend on that total or on the count it prints.
    builder.undrawableCharacters = undrawable;
    // The page's own undrawable characters are added in one round only; adding them in each round
    // would inflate the count.
    bool countedOwn = false;
    std::int64_t verificationPages = 1;
    // Looks for a length that agrees with the total it is printed in. Starting from 1, a page that
    // fills 2 is built again with `bodyPages + 2`, and if it still fills 2 the loop stops. Four
    // rounds bound the search in case the length keeps changing.
    for (int attempt = 0; attempt < 4; ++attempt) {
        std::int64_t count = verificationPages;
        try {
            Section section = builder.verificationPage(bodyPages + verificationPages);
            if (!countedOwn) {
                countedOwn = true;
                if (const std::int64_t own = undrawableIn(section.rows); own > 0) {
                    builder.undrawableCharacters += own;
                    // Built again because the count it prints has just changed.
                    section = builder.verificationPage(bodyPages + verificationPages);
                }
            }
            count = measureSection(geometry, section);
        } catch (const platform::Cancelled&) {
            // This handler stands before the general one so that a cancellation is not taken for a
            // failed measurement.
            throw;
        } catch (const std::exception&) {
            // A failed measuring layout keeps the count it had.
        }
        if (count == verificationPages) break;
        verificationPages = count;
    }
    const std::int64_t totalPages = bodyPages + verificationPages;
    if (progress) progress(0.35);

    // Takes a zero-based page index. The result is empty when the page has no stamp.
    const auto label = [&options](std::int64_t pageIndex) {
        return batesLabel(pageIndex, options.batesPrefix, options);
    };
    RenderResult result;
    const auto& messages = selection.messages;
    const auto& events = selection.conversation.events;
    // Items number the messages first and the events after them: with 10 messages, item 12 is
    // `events[2]`. Items outside both lists have no id and are skipped. If an id occurs twice, the
    // lower item number keeps its page, since the map is walked in order.
    for (const auto& [item, page] : anchors) {
        const std::string* id = nullptr;
        if (item >= 0 && static_cast<std::size_t>(item) < messages.size())
            id = &messages[static_cast<std::size_t>(item)].id;
        else if (item >= 0 && static_cast<std::size_t>(item) - messages.size() < events.size())
            id = &events[static_cast<std::size_t>(item) - messages.size()].id;
        if (!id) continue;
        result.messagePages.try_emplace(*id, page + 1);
        if (const auto stamp = label(page)) result.messageBates.try_emplace(*id, *stamp);
    }

    // The tape is rewound so that the second pass reads the breaks from the first one recorded.
    builder.tape.mode = LayoutTape::Mode::replay;
    builder.tape.cursor = 0;
    builder.tape.replayed = 0;

    // Declared before the surface and so destroyed after it, because cairo may still call `write`
    // while the surface is being destroyed.
    PDFFile file;
    file.file = std::fopen(url.path().c_str(), "wb");
    if (!file.file) throw ExhibitRenderError(ExhibitRenderError::Case::cannotCreatePDFContext, url, errno);
    std::unique_ptr<cairo_surface_t, SurfaceDeleter> surface(cairo_pdf_surface_create_for_stream(
        &PDFFile::write, &file, geometry.size.width, geometry.size.height));
    // Cairo reports a failed creation through the status of the returned surface, not through a
    // null pointer.
    if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS)
        throw ExhibitRenderError(ExhibitRenderError::Case::cannotCreatePDFContext, url);
    setMetadata(surface.get(), builder.documentInfo());
    if (const auto created = creationDate(exportDate))
        cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATE_DATE, created->c_str());
    std::unique_ptr<cairo_t, ContextDeleter> context(cairo_create(surface.get()));

    PageDrawer drawer(
        context.get(), geometry, builder.fonts(), builder.headerTitle(), pool, builder.pictures);
    drawer.exhibitLabel = options.exhibitLabel;
    drawer.footerLeft = builder.caseNameText();
    // A drawing error leaves the context refusing every later page without a word: the file
    // would end at that page.
    const auto checkDrawn = [&context, &url] {
        if (cairo_status(context.get()) != CAIRO_STATUS_SUCCESS)
            throw ExhibitRenderError(ExhibitRenderError::Case::cannotCreatePDFContext, url);
    };

    const auto checkCancelled = [this] {
        if (cancellation) cancellation->check();
    };
    // Second pass, on a thread of its own: replay the recorded breaks, cut the rows into pages
    // and start preparing them on the pool twelve at a time. This thread only draws the prepared
    // batches, in page order: the PDF surface is the one piece of work that cannot be shared.
    struct Batch {
        // `indices` holds the page index of each page in `preparing`, in the same order.
        PreparingPages preparing;
        std::vector<std::int64_t> indices;
    };
    // Shared by the two threads. The fields are read and written under `lock` until the layout
    // thread is joined. `changed` serves both directions: a batch or the end for the drawing side,
    // room or the stop signal for the layout side.
    struct Handoff {
        std::mutex lock;
        std::condition_variable changed;
        std::deque<Batch> ready;
        bool finished = false;
        bool abandoned = false;  // the drawing side gave up: the layout side stops at its next batch
        std::exception_ptr failure;
        std::int64_t pageCount = 0;
    } handoff;
    // Thrown to unwind from inside the page callback through the whole layout. It is caught
    // quietly in `layOut` and is not recorded as a failure.
    struct Abandoned {};
    // Captures the locals of `render` by reference, so the thread must be joined before any of
    // them goes away.
    const auto layOut = [&] {
        std::vector<Page> queuedPages;
        std::vector<std::int64_t> queuedIndices;
        // Sends the queued pages off as one batch, then blocks while the queue is full. That keeps
        // the layout from running far ahead of the drawing.
        const auto hand = [&] {
            if (queuedPages.empty()) return;
            checkCancelled();
            std::vector<PageFooter> footers;
            footers.reserve(queuedIndices.size());
            for (const std::int64_t pageIndex : queuedIndices)
                footers.push_back({pageIndex + 1, totalPages, label(pageIndex)});
            Batch batch{.preparing = drawer.startPreparing(std::move(queuedPages), std::move(footers)),
                        .indices = std::move(queuedIndices)};
            // A moved-from vector is valid but its content is unspecified, so both are cleared
            // before they collect the next batch.
            queuedPages.clear();
            queuedIndices.clear();
            std::unique_lock lock(handoff.lock);
            handoff.changed.wait(lock,
                                 [&] { return handoff.abandoned || handoff.ready.size() < batchesInFlight; });
            if (handoff.abandoned) throw Abandoned{};
            handoff.ready.push_back(std::move(batch));
            handoff.changed.notify_all();
        };
        std::int64_t pageCount = 0;
        std::exception_ptr failure;
        try {
            PageStream drawing(geometry, [&](Page page, std::int64_t index) {
                checkCancelled();
                queuedPages.push_back(std::move(page));
                queuedIndices.push_back(index);
                if (queuedPages.size() >= drawBatch) hand();
            });
            // The same call as in the measuring pass, without progress, since the drawing side
            // reports it from here on.
            layoutSections(builder, drawing, {});
            // The verification page was not recorded, so it has to be laid out without the tape.
            builder.tape.mode = LayoutTape::Mode::off;
            open(drawing, true);
            appendPending(drawing, builder.verificationPage(totalPages).rows);
            drawing.flush(false);
            pageCount = drawing.finish();
            // Sends the last, partly filled batch: 30 pages go out as 12 and 12 from the callback
            // and 6 here.
            hand();
        } catch (const Abandoned&) {
        } catch (...) {
            // An exception leaving a thread's function would end the process, so it is kept and
            // rethrown on the calling thread.
            failure = std::current_exception();
        }
        // Set on failure as well, or the drawing side would wait for ever. The count and the
        // failure are stored under the same lock, so they are visible as soon as `finished` is.
        const std::lock_guard lock(handoff.lock);
        handoff.pageCount = pageCount;
        handoff.failure = failure;
        handoff.finished = true;
        handoff.changed.notify_all();
    };
    {
        std::jthread layingOut(layOut);
        // Whatever way this block is left, the layout side is told to stop before it is joined.
        struct StopLayout {
            Handoff& handoff;
            std::jthread& thread;
            // `stop` is declared after the thread and so is destroyed first. The thread's own
            // destructor would join without setting `abandoned`, and a layout waiting for room in
            // the queue would never wake.
            ~StopLayout() {
                {
                    // The lock is released before the join, because the layout side needs it to
                    // finish.
                    const std::lock_guard lock(handoff.lock);
                    handoff.abandoned = true;
                }
                handoff.changed.notify_all();
                if (thread.joinable()) thread.join();
            }
        } stop{handoff, layingOut};
        for (;;) {
            std::unique_lock lock(handoff.lock);
            // An empty queue after this wait means that the layout has finished. Batches still
            // queued at that point are drawn before the loop ends.
            handoff.changed.wait(lock, [&] { return handoff.finished || !handoff.ready.empty(); });
            // A failed layout is passed on at once, not after the pages laid out before it.
            if (handoff.ready.empty() || handoff.failure) break;
            Batch batch = std::move(handoff.ready.front());
            handoff.ready.pop_front();
            handoff.changed.notify_all();
            // Drawing is done without the lock, so the layout side can add batches meanwhile.
            lock.unlock();
            std::vector<PreparedPage> prepared = drawer.finishPreparing(batch.preparing);
            for (std::size_t i = 0; i < batch.indices.size() && i < prepared.size(); ++i) {
                checkCancelled();
                const std::int64_t pageIndex = batch.indices[i];
                drawer.drawPage(prepared[i], pageIndex + 1, totalPages, label(pageIndex));
                checkDrawn();
                // Drawing takes the remaining 65 percent: page 10 of 20 reports 0.35 + 0.65 * 0.5
                // = 0.675.
                if (progress)
                    progress(0.35 +
                             0.65 * static_cast<double>(pageIndex + 1) / static_cast<double>(totalPages));
            }
            drawer.release(std::move(prepared));
            if (!batch.indices.empty()) prefetch.drawnThrough(batch.indices.back());
        }
    }
    // The thread has been joined by now, so the handoff is read without its lock.
    if (handoff.failure) std::rethrow_exception(handoff.failure);
    result.pageCount = handoff.pageCount;
    // The outline.
    if (options.includeCoverPage)
        cairo_pdf_surface_add_outline(
            surface.get(), CAIRO_PDF_OUTLINE_ROOT, "Cover", outlineLink(1).c_str(), {});
    // The returned entry is the parent under which the months are nested.
    const int messagesEntry = cairo_pdf_surface_add_outline(surface.get(),
                                                            CAIRO_PDF_OUTLINE_ROOT,
                                                            scope.excerpt ? "Messages (excerpt)" : "Messages",
                                                            outlineLink(starts.messages + 1).c_str(),
                                                            {});
    // A month whose first item has no anchor gets no entry.
    for (const auto& [item, month] : builder.monthStarts) {
        if (const auto found = anchors.find(item); found != anchors.end())
            cairo_pdf_surface_add_outline(
                surface.get(), messagesEntry, month.c_str(), outlineLink(found->second + 1).c_str(), {});
    }
    if (starts.calls)
        cairo_pdf_surface_add_outline(
            surface.get(), CAIRO_PDF_OUTLINE_ROOT, "Calls", outlineLink(*starts.calls + 1).c_str(), {});
    cairo_pdf_surface_add_outline(
        surface.get(), CAIRO_PDF_OUTLINE_ROOT, "Verification", outlineLink(bodyPages + 1).c_str(), {});

    checkDrawn();
    // A failed write (a full disk) shows only in the status once the file is finished.
    context.reset();
    // Finishing writes the rest of the PDF through `write`, so the file must still be open here.
    // The status has to be read before the surface is released.
    cairo_surface_finish(surface.get());
    const cairo_status_t status = cairo_surface_status(surface.get());
    surface.reset();
    // Both results are needed: `status` covers cairo's own errors, while failed writes, which
    // cairo is not told about, show only here.
    const bool written = file.close();
    if (status != CAIRO_STATUS_SUCCESS || !written)
        throw workbook::ExportError(workbook::ExportError::Case::fileNotWritten, url.path(), file.code);

    // Works on the file by its path, so it comes after the stream is closed and the write is known
    // to have succeeded.
    PageImages::repairCrossReferenceTable(url.path());
    if (progress) progress(1.0);

    // Without a stamp on the first page there is no range. Otherwise the last page is taken to
    // have one too: 12 pages use `label(0)` and `label(11)`.
    if (const auto first = label(0)) result.batesRange = BatesRange{*first, *label(result.pageCount - 1)};
    result.missingAttachmentIDs = builder.missingAttachmentIDs();
    // Joins the attachments the layout found missing with the pictures that failed while drawing;
    // an id in both appears once.
    result.missingAttachmentIDs.insert(drawer.failedImages.begin(), drawer.failedImages.end());
    result.embeddedImageCount = drawer.embeddedImages;
    result.undrawableCharacterCount = builder.undrawableCharacters;
    return result;
}
}  // namespace pelliton
