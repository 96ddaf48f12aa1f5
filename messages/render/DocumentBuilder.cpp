/*
 * Turns the selected messages, calls and export options into titles, summary texts and laid-out
 * rows of draw operations. The constructor first derives the lookups and texts that later methods
 * read, such as the reanchored redactions and the display names. Text then flows from
 * attributedText through layoutLines, which breaks it with a LayoutTape, into lineRow, tableRow or
 * noticeBox, which place it relative to the top of its row. tableRows may run tableRow on pool
 * threads, so each job binds its own tape, and a lock guards the set of missing attachments.
 */
#include "messages/render/DocumentBuilder.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <future>

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "messages/bundle/AttachmentNaming.h"
#include "messages/bundle/ExportRedaction.h"
#include "messages/bundle/ExportSources.h"
#include "messages/bundle/GraphemeRanges.h"
#include "messages/bundle/RedactionResolution.h"
#include "messages/bundle/detail/UTF16Text.h"
#include "messages/render/PangoText.h"
#include "messages/render/RenderPool.h"
#include "messages/render/RenderText.h"
#include "messages/sources/HandleIdentity.h"
#include "platform/Unicode.h"

namespace pelliton {
namespace {
// One pointer per thread, so a tape bound by a worker is not seen by other threads. While it is
// null, layoutLines uses the builder's own tape.
thread_local LayoutTape* boundTape = nullptr;

// In seconds: 10 x 365.25 days x 86400. formatCallDuration reports this length and longer ones as
// unknown.
constexpr double tenYears = 315576000.0;

// The caller picks the opener; the closer U+2069 fits each of them. Callers here use U+2066 for
// handles and U+2068 for titles and display names, whose direction depends on their content.
std::string isolated(std::string_view text, std::string_view open) {
    if (text.empty()) return {};
    return std::string(open) + std::string(text) + "\u2069";
}
}  // namespace

namespace layoutTapeTaskLocal {
LayoutTape* current() { return boundTape; }
// Keeps the earlier tape so that bindings can nest. They must end in reverse order and on the
// thread that made them, because the pointer is local to that thread.
Binding::Binding(LayoutTape* tape) : m_previous(boundTape) { boundTape = tape; }
Binding::~Binding() { boundTape = m_previous; }
}  // namespace layoutTapeTaskLocal

AttributedText leftToRight(AttributedText text) {
    // Replaces any earlier paragraph styles with one run over the whole text. The direction runs
    // stay, so a right-to-left isolate inside a left-to-right paragraph keeps its own direction.
    text.paragraphStyles = {{{0, text.length()}, WritingDirection::leftToRight}};
    return text;
}

std::string serviceLabel(Service service) {
    switch (service) {
        case Service::iMessage: return "iMessage";
        case Service::sms: return "SMS";
        case Service::rcs: return "RCS";
        case Service::unknown: break;
    }
    return "Unknown service";
}

// Messages keep their relative order within a group, while the groups follow the ordering of the
// Service values. A service without messages has no entry, so serviceCountTexts never prints a
// zero count.
std::map<Service, std::vector<Message>> messagesByService(const std::vector<Message>& messages) {
    std::map<Service, std::vector<Message>> groups;
    for (const Message& message : messages) groups[message.service].push_back(message);
    return groups;
}

std::vector<std::string> serviceCountTexts(const std::map<Service, std::vector<Message>>& groups) {
    std::vector<std::string> texts;
    for (const auto& [service, list] : groups)
        texts.push_back(serviceLabel(service) + " " + std::to_string(list.size()));
    return texts;
}

std::string attachmentCountText(std::int64_t total, std::int64_t unavailable, std::int64_t unreadable,
                                std::int64_t redacted) {
    // Saturating: damaged counts must not overflow the subtraction.
    __int128 exported = static_cast<__int128>(total) - unavailable - unreadable - redacted;
    // Holds the exported count at zero when the other counts add up to more than the total. With
    // total 5, unavailable 1 and redacted 2 the text reads "5 attachments: 2 exported, 1 not
    // available in source, 2 redacted (not exported)".
    if (exported < 0) exported = 0;
    std::string text = std::to_string(total) + " attachment" + (total == 1 ? "" : "s");
    // With nothing to break down, the text ends after the total, as in "0 attachments".
    if (total < 1) return text;
    text += ": " + std::to_string(static_cast<std::int64_t>(exported)) + " exported";
    if (unavailable >= 1) text += ", " + std::to_string(unavailable) + " not available in source";
    if (unreadable >= 1) text += ", " + std::to_string(unreadable) + " could not be read from source";
    if (redacted >= 1) text += ", " + std::to_string(redacted) + " redacted (not exported)";
    return text;
}

std::string sourceNamesText(const std::vector<SourceKind>& kinds) {
    std::vector<std::string> names;
    for (SourceKind kind : kinds) {
        std::string name =
            kind == SourceKind::macMessages ? "Messages on this computer" : "the iPhone backup";
        // Compares the names rather than the sources, so two iPhone backups are mentioned once.
        // First appearance decides the order.
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    }
    if (names.empty()) return "another source";
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i) text += (i ? " and " : "") + names[i];
    return text;
}

std::vector<Call> sortCallsByDate(std::vector<Call> calls) {
    // The stable sort keeps calls with the same date in the order they came in.
    std::stable_sort(calls.begin(), calls.end(), [](const Call& left, const Call& right) {
        return left.date < right.date;
    });
    return calls;
}

std::string formatByteCount(std::optional<std::int64_t> byteCount) {
    if (!byteCount) return "size unknown";
    if (*byteCount < 1000) return std::to_string(*byteCount) + " bytes";
    // Units step by 1000, not 1024, and stop at GB: 1234567 bytes become 1234.567 KB, then
    // 1.234567 MB, printed as "1.2 MB".
    double value = static_cast<double>(*byteCount) / 1000;
    const char* unit = "KB";
    if (value >= 1000) {
        value /= 1000;
        unit = "MB";
        if (value >= 1000) {
            value /= 1000;
            unit = "GB";
        }
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f %s", value, unit);
    return buffer;
}

// Finds the longest prefix that fits by binary search over cluster boundaries, measuring each
// candidate with its ellipsis included. The search relies on longer prefixes being at least as
// wide as shorter ones.
std::string shortenForDisplay(std::string_view text, const Font& font, double maxWidth) {
    const auto widthOf = [&](std::string_view candidate) {
        const AttributedText attributed = attributedText(candidate, font, Ink::black);
        PangoText::Layout layout = PangoText::makeLayout(attributed, {0, attributed.length()}, std::nullopt);
        return PangoText::width(layout.layout.get());
    };
    // Text that already fits is returned unchanged, with its bidi controls still in place.
    if (widthOf(text) <= maxWidth) return std::string(text);
    // The controls go before cutting, since a cut could keep an opener and lose its closer. The
    // shortened result gets one fresh isolate pair instead.
    const std::string stripped = strippingBidiControls(text);
    const icu::UnicodeString units = detail::toUTF16(stripped);
    const std::vector<std::int64_t> bounds = GraphemeRanges::boundariesUTF16(units);
    // `bounds` holds every cluster boundary from 0 to the end.
    const std::int64_t count = bounds.empty() ? 0 : static_cast<std::int64_t>(bounds.size()) - 1;
    const auto candidate = [&](std::int64_t k) {
        // Cutting at a cluster boundary keeps a base character together with its combining marks.
        // Trimming avoids a space in front of the ellipsis.
        icu::UnicodeString prefix =
            units.tempSubString(0, static_cast<int32_t>(k > 0 ? bounds[static_cast<std::size_t>(k)] : 0));
        return std::string(platform::Unicode::trimWhiteSpace(detail::toUTF8(prefix))) + "\u2026";
    };
    // The answer stays between lo and hi. Zero clusters, the ellipsis alone, is the fallback and
    // is returned without being measured, even if it is wider than maxWidth.
    std::int64_t lo = 0;
    std::int64_t hi = count;
    while (lo < hi) {
        // Rounds up so that lo = mid always makes progress. With lo 3 and hi 4, rounding down
        // would pick 3 again and the loop would not end.
        const std::int64_t mid = (lo + hi + 1) / 2;
        if (widthOf(candidate(mid)) <= maxWidth)
            lo = mid;
        else
            hi = mid - 1;
    }
    return "\u2068" + candidate(lo) + "\u2069";
}

std::string formatCallDuration(double seconds) {
    // A negative (or -0) duration reads as none before any conversion, so a damaged -1e300
    // never reaches the integer conversion.
    if (std::isnan(seconds) || !(seconds < tenYears)) return "unknown";
    // Only negative infinity still reaches this check; without it, it would read as a zero
    // duration.
    if (std::isinf(seconds)) return "unknown";
    std::int64_t total = 0;
    // Rounds to whole seconds before splitting, so the carry reaches the minutes: 59.6 becomes 60
    // and prints "1:00", not "0:60". A value of 3725.4 becomes 3725 and prints "1:02:05".
    if (seconds > 0) total = static_cast<std::int64_t>(std::round(seconds));
    const std::int64_t hours = total / 3600;
    const std::int64_t minutes = (total % 3600) / 60;
    const std::int64_t secs = total % 60;
    char buffer[64];
    if (hours == 0)
        std::snprintf(buffer,
                      sizeof buffer,
                      "%lld:%02lld",
                      static_cast<long long>(minutes),
                      static_cast<long long>(secs));
    else
        std::snprintf(buffer,
                      sizeof buffer,
                      "%lld:%02lld:%02lld",
                      static_cast<long long>(hours),
                      static_cast<long long>(minutes),
                      static_cast<long long>(secs));
    return buffer;
}

DocumentBuilder::DocumentBuilder(RenderInput input, PageGeometry geometry)
    : m_fonts(Fonts::standard()),
      m_input(std::move(input)),
      m_geometry(geometry),
      m_fmt(m_input.options.timeZone),
      m_scrubber{m_input.terms} {
    // Comes before the display names are worked out below, because AttachmentNaming::exportName
    // takes these redactions as input.
    m_redactions = ExportRedaction::reanchored(ExportRedaction::byMessage(m_input.redactions),
                                               m_input.selection.messages);
    std::set<std::int64_t> offsets;
    std::optional<std::string> previousMonth;
    const auto& messages = m_input.selection.messages;
    for (std::size_t i = 0; i < messages.size(); ++i) {
        const Message& message = messages[i];
        // When a guid occurs more than once, the first message that carries it keeps the index.
        if (message.guid && !m_guidIndex.contains(*message.guid)) m_guidIndex.emplace(*message.guid, i);
        // Gathers the distinct UTC offsets in use, so a selection that spans a clock change
        // contributes both. Dates that are not finite have no offset to give and are left out.
        if (std::isfinite(message.date)) offsets.insert(m_fmt.timeZone.offsetSeconds(message.date));
        std::string month = m_fmt.month.string(message.date);
        // Compares with the message just before, not with all earlier ones, so the first message
        // always starts a month and a month that returns after another starts again.
        if (!previousMonth || *previousMonth != month) monthStarts[static_cast<std::int64_t>(i)] = month;
        previousMonth = std::move(month);
    }
    for (const Call& call : m_input.selection.calls) {
        if (std::isfinite(call.date)) offsets.insert(m_fmt.timeZone.offsetSeconds(call.date));
    }
    // Without a single finite date the export date supplies the offset, or date 0 if that is not
    // finite either. timeZoneLine therefore never receives an empty set.
    if (offsets.empty())
        offsets.insert(
            m_fmt.timeZone.offsetSeconds(std::isfinite(m_input.exportDate) ? m_input.exportDate : 0));
    m_zoneText = timeZoneLine(offsets, m_fmt.timeZone);
    // Names supplied with the input take precedence; they are computed here only when none were
    // given.
    if (!m_input.attachments.displayNames.empty())
        m_displayNames = m_input.attachments.displayNames;
    else
        m_displayNames = AttachmentNaming::exportName(messages, m_redactions, m_input.terms);
    m_ownHandle = primaryOwnerHandle(m_input.sources, messages);
    m_ownHandles = ownerHandles(m_input.sources, messages);
}

std::string DocumentBuilder::scrubbed(std::string_view text) const {
    if (m_input.terms.isEmpty()) return std::string(text);
    return m_scrubber.scrub(text);
}

std::vector<LaidLine> DocumentBuilder::layoutLines(const AttributedText& text, double width, BreakMode mode) {
    // A tape bound to this thread wins over the builder's own. This is how worker jobs keep their
    // layout calls away from the shared tape.
    LayoutTape* chosen = layoutTapeTaskLocal::current();
    if (!chosen) chosen = &tape;
    return chosen->lines(std::make_shared<const AttributedText>(text), mode, width);
}

Row DocumentBuilder::lineRow(std::size_t lineIndex, const LaidLine& line, double x, double available,
                             TextAlignment alignment, bool keepWithNext, const std::optional<Bubble>& bubble,
                             std::optional<std::int64_t> anchor) {
    double lineX = x;
    if (alignment == TextAlignment::right) lineX = x + available - line.width;
    if (alignment == TextAlignment::centre) lineX = x + (available - line.width) * 0.5;
    const double leading = TextLayout::rowLeading(line);
    Row row;
    row.height = TextLayout::rowHeight(line);
    // Half of the leading goes above the line and half below, so the baseline sits at the ascent
    // plus half the leading.
    row.ops.push_back({DrawOp::Text{line.text, {{line.range, lineX, line.ascent + leading * 0.5}}}});
    row.keepWithNext = keepWithNext;
    row.bubble = bubble;
    // Only the first line carries the anchor, so a message that wraps over several rows is
    // anchored once, at its start.
    if (lineIndex == 0) row.anchorMessage = anchor;
    return row;
}

std::vector<Row> DocumentBuilder::lineRows(const AttributedText& text, TextAlignment alignment,
                                           bool keepWithNext, std::optional<std::int64_t> anchor) {
    std::vector<Row> rows;
    const auto lines = layoutLines(text, contentWidth(), BreakMode::word);
    for (std::size_t i = 0; i < lines.size(); ++i)
        rows.push_back(lineRow(
            i, lines[i], m_geometry.marginX, contentWidth(), alignment, keepWithNext, std::nullopt, anchor));
    return rows;
}

std::vector<Row> DocumentBuilder::centredRows(const AttributedText& text, bool keepWithNext,
                                              std::optional<std::int64_t> anchor) {
    return lineRows(text, TextAlignment::centre, keepWithNext, anchor);
}

// Lays the columns side by side from the left margin. With a margin of 50 and a content width of
// 500, the fractions 0.28 and 0.72 give 140 wide at 50 and 360 wide at 190. Fractions that add up
// to more than 1 would run past the content.
std::vector<std::pair<double, double>> DocumentBuilder::columns(const std::vector<double>& fractions) const {
    std::vector<std::pair<double, double>> result;
    double x = m_geometry.marginX;
    for (double fraction : fractions) {
        const double width = contentWidth() * fraction;
        result.emplace_back(x, width);
        x += width;
    }
    return result;
}

std::vector<DocumentBuilder::Cell> DocumentBuilder::cells(
    const std::vector<std::string>& texts, const std::vector<std::pair<double, double>>& columns,
    const CellStyle& style) const {
    std::vector<Cell> result;
    // Stops at the shorter of the two lists, so surplus texts are dropped and surplus columns get
    // no cell.
    for (std::size_t i = 0; i < std::min(texts.size(), columns.size()); ++i)
        result.push_back({std::make_shared<const AttributedText>(style(texts[i])),
                          columns[i].first,
                          columns[i].second,
                          BreakMode::word});
    return result;
}

AttributedText DocumentBuilder::headerCellText(const std::string& text) const {
    return attributedText(text, m_fonts.smallBold, Ink::black);
}

AttributedText DocumentBuilder::bodyCellText(const std::string& text) const {
    return attributedText(text, m_fonts.small, Ink::black);
}

Row DocumentBuilder::tableRow(const std::vector<Cell>& cells, std::optional<Color> fill, bool keepWithNext) {
    // Text operations are collected first because the background needs the final row height, known
    // only after the tallest cell, yet has to stand ahead of the text in the row's operations.
    std::vector<DrawOp> textOps;
    double tallest = 0;
    for (const Cell& cell : cells) {
        // The 6 units taken off the width are the padding of 3 on the left and right; the text
        // starts at cell.x + 3 to match.
        const auto lines = layoutLines(leftToRight(*cell.text), cell.width - 6, cell.mode);
        double y = 3.0;
        for (const LaidLine& line : lines) {
            const double leading = TextLayout::rowLeading(line);
            const double height = TextLayout::rowHeight(line);
            textOps.push_back(
                {DrawOp::Text{line.text, {{line.range, cell.x + 3, y + line.ascent + leading * 0.5}}}});
            y += height;
        }
        tallest = std::max(tallest, y + 3.0);
    }
    Row row;
    // Short rows are raised to 14. One line of height 6 needs 3 + 6 + 3 = 12 and so gets 14, while
    // one of height 10 needs 16 and keeps it.
    row.height = std::max(14.0, tallest);
    const double width = contentWidth();
    if (fill) row.ops.push_back({DrawOp::Fill{{m_geometry.marginX, 0, width, row.height}, *fill}});
    for (auto& op : textOps) row.ops.push_back(std::move(op));
    // The rule lies inside the row, in its last half unit, so it adds nothing to the height.
    row.ops.push_back({DrawOp::Fill{{m_geometry.marginX, row.height - 0.5, width, 0.5}, Ink::ruleGrey}});
    row.keepWithNext = keepWithNext;
    return row;
}

std::vector<Row> DocumentBuilder::tableRows(const std::vector<std::vector<Cell>>& table) {
    std::vector<Row> rows(table.size());
    // A tape's entries follow the order of the calls, which workers would not keep. A short
    // table costs less than the pool's hand-over.
    constexpr std::size_t parallelRows = 32;
    if (tape.mode != LayoutTape::Mode::off || layoutTapeTaskLocal::current() || table.size() < parallelRows) {
        for (std::size_t index = 0; index < table.size(); ++index)
            rows[index] = tableRow(table[index], std::nullopt, false);
        return rows;
    }
    platform::ThreadPool& workers = pool ? *pool : renderPool();
    // Up to four runs per thread even out rows of unequal cost. Taking at least one thread keeps
    // the divisor below from being zero, and the table size caps the runs so that none is empty.
    const std::size_t runs = std::min(table.size(), std::max<std::size_t>(workers.threadCount(), 1) * 4);
    // The jobs write into `rows` and read `table`: every one is waited for, however this ends.
    struct Jobs {
        std::vector<std::future<void>> done;
        ~Jobs() {
            for (auto& future : done) {
                // A future whose result was already taken by get is no longer valid, and waiting
                // on it is not allowed.
                if (future.valid()) future.wait();
            }
        }
    } jobs;
    // Reserving first means push_back need not allocate after a job has been submitted, when a
    // failure would lose the future of a running job.
    jobs.done.reserve(runs);
    for (std::size_t run = 0; run < runs; ++run) {
        // The runs are contiguous and do not overlap, so the jobs write to different elements of
        // rows without a lock. With 50 rows and 16 runs the first covers 0 to 2, the second 3 to
        // 5, and the last ends at 49.
        const std::size_t first = table.size() * run / runs;
        const std::size_t last = table.size() * (run + 1) / runs;
        jobs.done.push_back(workers.submit([this, &table, &rows, first, last] {
            // Each job lays out with a private tape, bound for as long as the job runs, so workers
            // neither share nor write to the builder's tape.
            LayoutTape unrecorded;
            const layoutTapeTaskLocal::Binding binding(&unrecorded);
            for (std::size_t index = first; index < last; ++index)
                rows[index] = tableRow(table[index], std::nullopt, false);
        }));
    }
    // Waits for all jobs before looking at any result. The get calls then rethrow the first
    // failure in table order, once no job is still writing.
    for (auto& future : jobs.done) future.wait();
    for (auto& future : jobs.done) future.get();
    return rows;
}

std::vector<Row> DocumentBuilder::keyValueRows(const std::vector<std::pair<std::string, std::string>>& pairs,
                                               const std::set<std::string>& emphasized) {
    const auto cols = columns({0.28, 0.72});
    std::vector<Row> rows;
    for (const auto& [label, value] : pairs) {
        // Matched by the label text, so pairs that share an emphasised label are all drawn bold on
        // grey.
        const bool emphasis = emphasized.contains(label);
        std::vector<Cell> row{
            {std::make_shared<const AttributedText>(attributedText(label, m_fonts.smallBold, Ink::black)),
             cols[0].first,
             cols[0].second,
             BreakMode::word},
            {std::make_shared<const AttributedText>(
                 attributedText(value, emphasis ? m_fonts.smallBold : m_fonts.small, Ink::black)),
             cols[1].first,
             cols[1].second,
             BreakMode::word}};
        rows.push_back(tableRow(row, emphasis ? std::optional<Color>(Ink::lightGrey) : std::nullopt, false));
    }
    return rows;
}

std::vector<Row> DocumentBuilder::noticeBox(const std::string& text) {
    const double width = contentWidth();
    const auto lines = layoutLines(
        leftToRight(attributedText(text, m_fonts.subheading, Ink::black)), width - 16, BreakMode::word);
    // No lines means no box, rather than an empty frame.
    if (lines.empty()) return {};
    std::vector<DrawOp> textOps;
    double y = 6.0;
    for (const LaidLine& line : lines) {
        const double leading = TextLayout::rowLeading(line);
        const double height = TextLayout::rowHeight(line);
        textOps.push_back({DrawOp::Text{
            line.text, {{line.range, m_geometry.marginX + 8, y + line.ascent + leading * 0.5}}}});
        y += height;
    }
    Row row;
    row.height = y + 6.0;
    // The background comes first, then the frame, then the text, so that a drawer working in order
    // leaves the text on top. The 8 units of inset on each side account for the 16 taken off the
    // layout width.
    row.ops.push_back({DrawOp::Fill{{m_geometry.marginX, 0, width, row.height}, Ink::lightGrey}});
    row.ops.push_back({DrawOp::Stroke{{m_geometry.marginX, 0, width, row.height}, Ink::black}});
    for (auto& op : textOps) row.ops.push_back(std::move(op));
    return {row};
}

std::vector<Row> DocumentBuilder::headingRows(const std::string& text, std::optional<Font> font,
                                              double spaceBefore) {
    // Every row of the heading, both spacers included, is marked to stay with the next. A gap in
    // that chain would let the heading be parted from the content it introduces.
    std::vector<Row> rows{Row::spacer(spaceBefore, true)};
    const auto lines =
        layoutLines(leftToRight(attributedText(text, font.value_or(m_fonts.subheading), Ink::black)),
                    contentWidth(),
                    BreakMode::word);
    for (std::size_t i = 0; i < lines.size(); ++i)
        rows.push_back(lineRow(i,
                               lines[i],
                               m_geometry.marginX,
                               contentWidth(),
                               TextAlignment::left,
                               true,
                               std::nullopt,
                               std::nullopt));
    rows.push_back(Row::spacer(4.0, true));
    return rows;
}

std::vector<Row> DocumentBuilder::paragraphRows(const std::string& text, std::optional<Font> font,
                                                Color color) {
    return lineRows(
        leftToRight(attributedText(text, font.value_or(m_fonts.small), color)), TextAlignment::left, false);
}

std::string DocumentBuilder::documentTitle() const {
    std::vector<std::string> parts;
    if (m_input.options.exhibitLabel && !m_input.options.exhibitLabel->empty())
        parts.push_back(*m_input.options.exhibitLabel);
    const std::string title = scrubbed(m_input.selection.conversation.title);
    if (!title.empty()) parts.push_back(title);
    std::string text;
    // The separator goes only between parts that exist: a label "Exhibit A" and a title "Chat"
    // give "Exhibit A: Chat", and either one alone stands without a colon.
    for (std::size_t i = 0; i < parts.size(); ++i) text += (i ? ": " : "") + parts[i];
    return text;
}

std::string DocumentBuilder::headerTitle() const {
    std::string title = shownTitle();
    if (m_input.scope.excerpt) title += "  \u00B7  Excerpt";
    return title;
}

std::string DocumentBuilder::shownTitle() const {
    // The isolate keeps a right-to-left title from reordering what follows it, such as the excerpt
    // mark that headerTitle appends.
    return isolated(scrubbed(m_input.selection.conversation.title), "\u2068");
}

std::optional<std::string> DocumentBuilder::caseNameText() const {
    if (!m_input.options.caseName) return std::nullopt;
    return scrubbed(*m_input.options.caseName);
}

std::string DocumentBuilder::dateRangeText() const {
    const auto& messages = m_input.selection.messages;
    if (messages.empty()) return "No messages in the selection";
    const Date first = messages.front().date;
    const Date last = messages.back().date;
    // Looks only at the first and last message, so the list has to be in date order. Taking the
    // smaller and larger of the two lets that order run either way.
    return m_fmt.timestamp.string(std::min(first, last)) + " to " +
           m_fmt.timestamp.string(std::max(first, last));
}

std::map<std::string, std::string> DocumentBuilder::documentInfo() const {
    std::map<std::string, std::string> info;
    const std::string title = documentTitle();
    // Title, Creator and Subject are always set, with a fixed title as fallback. Author and
    // Keywords appear only when there is text for them.
    info["Title"] = title.empty() ? "Messages export" : title;
    info["Creator"] = "Pelliton " + m_input.version.version + " (" + m_input.version.build + ")";
    info["Subject"] = std::string(m_input.scope.excerpt ? "Excerpt of messages: " : "Messages: ") +
                      scrubbed(m_input.selection.conversation.title) + ", " + dateRangeText();
    if (m_input.options.preparedBy && !m_input.options.preparedBy->empty())
        info["Author"] = scrubbed(*m_input.options.preparedBy);
    if (const auto caseName = caseNameText(); caseName && !caseName->empty()) info["Keywords"] = *caseName;
    return info;
}

// With asOwner set, a participant is labelled as the owner even when isMe is false.
std::string DocumentBuilder::participantName(const Participant& participant, bool asOwner) const {
    const auto ownerLabel = [&](std::string_view handle) {
        return "Me (" + isolated(scrubbed(handle), "\u2066") + ")";
    };
    if (!participant.isMe && !asOwner) {
        // Without a display name the shown name takes the left-to-right isolate used for handles.
        // Otherwise name and handle are isolated separately, so the direction of one does not move
        // the brackets or the other.
        if (!participant.hasShownDisplayName()) return isolated(scrubbed(participant.shownName()), "\u2066");
        return isolated(scrubbed(*participant.displayName), "\u2068") + " (" +
               isolated(scrubbed(participant.handle), "\u2066") + ")";
    }
    // The participant's own handle comes first, then the primary owner handle found by the
    // constructor, and plain "Me" when neither is usable.
    if (const auto handle = usableOwnerHandle(participant.handle)) return ownerLabel(*handle);
    if (m_ownHandle) return ownerLabel(*m_ownHandle);
    return "Me";
}

const std::vector<std::string>& DocumentBuilder::participantLines() {
    // The list is built on the first call and kept. Later calls return the same lines, and the
    // reference stays tied to the builder.
    if (m_participantLines) return *m_participantLines;
    std::vector<std::string> lines;
    std::string first = "Me (owner of the sources)";
    if (!m_ownHandles.empty()) {
        first += ": ";
        for (std::size_t i = 0; i < m_ownHandles.size(); ++i) {
            const std::string& handle = m_ownHandles[i];
            // Owner handles are redacted by matching the terms directly. The matched ranges are
            // widened before replacement, so the replaced spans can be larger than the matches.
            const auto spans = GraphemeRanges::widen(m_input.terms.matcher.ranges(handle), handle);
            const std::string shown = ExportScrubber::replace(spans, handle, ExportScrubber::replacement);
            first += (i ? ", " : "") + isolated(shown, "\u2066");
        }
    }
    lines.push_back(first);
    for (const Participant& participant : listedParticipants(m_input.selection.conversation,
                                                             m_input.selection.messages,
                                                             m_input.selection.damagedMessageIDs)) {
        lines.push_back(participantName(participant, false));
        // The lookup uses the canonical form of the handle, so the entries of membersLeftBefore
        // must be canonical as well to be found.
        if (m_input.selection.membersLeftBefore.contains(HandleIdentity::canonical(participant.handle)))
            lines.back() += RenderText::leftBeforeExcerpt;
    }
    m_participantLines = std::move(lines);
    return *m_participantLines;
}

const std::set<std::string>& DocumentBuilder::encryptedPaths() {
    // Computed on first use and then kept, so the fingerprints are gone through once.
    if (!m_encryptedPaths) m_encryptedPaths = decryptedCopyPaths(m_input.fingerprints);
    return *m_encryptedPaths;
}

std::int64_t DocumentBuilder::redactedMessageCount() const {
    // A message with both flags set counts once, and an entry with neither flag does not count.
    return std::count_if(m_redactions.begin(), m_redactions.end(), [](const auto& entry) {
        return entry.second.redactText || entry.second.redactAttachments;
    });
}

std::vector<std::string> DocumentBuilder::normalizedNotes() const {
    // Notes given directly with the input replace those of the scope; the two lists are not
    // merged.
    return normalizedSourceNotes(!m_input.sourceNotes.empty() ? m_input.sourceNotes
                                                              : m_input.scope.sourceNotes);
}

bool DocumentBuilder::callsUnavailable() const {
    // A temporary scope holding nothing but the normalised notes answers the question, so the rule
    // stays in ExportScope and the notes chosen by normalizedNotes are the ones it sees.
    // callsScopeText does the same.
    ExportScope notesOnly;
    notesOnly.sourceNotes = normalizedNotes();
    return notesOnly.callsUnavailable();
}

std::string DocumentBuilder::callsScopeText() const {
    ExportScope notesOnly;
    notesOnly.sourceNotes = normalizedNotes();
    const auto& calls = m_input.selection.calls;
    const auto& messages = m_input.selection.messages;
    std::string text = notesOnly.callsCountText(static_cast<std::int64_t>(calls.size()));
    // The check for messages also protects front() and back() below, which need a non-empty list.
    if (!calls.empty() && m_input.scope.callsLimitedToExcerpt && !messages.empty()) {
        text += " (only calls between the first and last exported message, " +
                m_fmt.date.string(messages.front().date) + " to " + m_fmt.date.string(messages.back().date) +
                ")";
    }
    return text;
}

bool DocumentBuilder::hasExportFile(const Attachment& attachment) const {
    // When a file list was supplied it alone decides, even for an attachment with a local URL.
    // Only without one does the local URL count.
    if (!m_input.attachments.files) return attachment.localURL.has_value();
    return m_input.attachments.files->contains(attachment.id);
}

std::string DocumentBuilder::attachmentDisplayName(const Attachment& attachment) const {
    // Falls back to the scrubbed file name when no display name was assigned to this attachment.
    if (const auto found = m_displayNames.find(attachment.id); found != m_displayNames.end())
        return found->second;
    return scrubbed(attachment.filename);
}

bool DocumentBuilder::isUnreadable(const Attachment& attachment) const {
    return m_input.attachments.unreadable.contains(attachment.id);
}

std::string DocumentBuilder::attachmentSummary() const {
    std::int64_t total = 0;
    std::int64_t unavailable = 0;
    std::int64_t unreadable = 0;
    std::int64_t redacted = 0;
    for (const Message& message : m_input.selection.messages) {
        const auto redaction = m_redactions.find(message.id);
        // Redaction is set per message, so it withholds all attachments of that message together.
        const bool withheld = redaction != m_redactions.end() && redaction->second.redactAttachments;
        for (const Attachment& attachment : message.attachments) {
            ++total;
            // Each attachment lands in at most one of these counts, with redaction first, so a
            // redacted file that is also missing is not subtracted twice. Exported ones are not
            // counted here; attachmentCountText gets them by subtraction.
            if (withheld) {
                ++redacted;
            } else if (!hasExportFile(attachment)) {
                ++(isUnreadable(attachment) ? unreadable : unavailable);
            }
        }
    }
    return attachmentCountText(total, unavailable, unreadable, redacted);
}

void DocumentBuilder::noteMissing(const std::string& attachmentID) {
    // Takes the same lock as missingAttachmentIDs, so IDs can be added while another thread reads.
    // An ID noted twice is stored once.
    const std::lock_guard lock(m_missingLock);
    m_missingAttachmentIDs.insert(attachmentID);
}

std::set<std::string> DocumentBuilder::missingAttachmentIDs() const {
    const std::lock_guard lock(m_missingLock);
    // The copy is made while the lock is still held, so the caller can go through it without
    // locking.
    return m_missingAttachmentIDs;
}

std::string DocumentBuilder::timestampText(std::optional<Date> date) const {
    if (!date) return "(time not recorded)";
    return m_fmt.timestamp.string(*date);
}

std::string DocumentBuilder::requestedRangeText(const DateRange& range) const {
    return m_fmt.timestamp.string(range.lowerBound) + " to " + m_fmt.timestamp.string(range.upperBound);
}
}  // namespace pelliton
