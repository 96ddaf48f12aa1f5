/*
 * Builds the rows of the cover page, the message transcript and the table of calls from one render
 * input. The cover and the calls are returned as finished sections, while the transcript goes to a
 * sink group by group, so rows can be taken before later messages are laid out. The transcript
 * merges messages and group events by date, and one running day text serves both, so a day header
 * appears only where the printed day changes. When a tape is recording and there are more than 64
 * messages, runs of messages are measured ahead in parallel and their tapes are joined to the
 * builder's in message order.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <optional>

#include "messages/bundle/ExportSources.h"
#include "messages/bundle/RedactionResolution.h"
#include "messages/library/LibraryText.h"
#include "messages/render/BatesLabels.h"
#include "messages/render/DocumentBuilder.h"
#include "messages/render/OmittedRuns.h"
#include "platform/Filled.h"
#include "platform/Joined.h"
#include "platform/Unicode.h"

namespace pelliton {
namespace {
constexpr std::string_view dot = "  \u00B7  ";
/// Runs of messages measured ahead of the one being placed.
constexpr std::size_t measuredRunsAhead = 3;

}  // namespace

// Reads, for example, "12 shown of 340" followed by the scope's range phrase. The first number is
// the size of the selection, and only the total comes from `excerpt`.
std::string DocumentBuilder::excerptCountText(const ExportScope::ExcerptInfo& excerpt) const {
    return std::to_string(m_input.selection.messages.size()) + " shown of " +
           std::to_string(excerpt.totalInRange) + " " + m_input.scope.rangePhrase();
}

// Stacks centred titles, an optional notice and a table of facts. Optional texts are tested for
// being empty as well as for being set, so that a blank option leaves neither an empty line nor a
// label without a value.
Section DocumentBuilder::coverPage() {
    std::vector<Row> rows{Row::spacer(40, false)};
    const ExhibitOptions& options = m_input.options;
    if (options.exhibitLabel && !options.exhibitLabel->empty()) {
        appendRows(rows,
                   centredRows(attributedText(*options.exhibitLabel, m_fonts.exhibit, Ink::black), false));
        rows.push_back(Row::spacer(10, false));
    }
    if (const auto caseName = caseNameText(); caseName && !caseName->empty())
        appendRows(rows, centredRows(attributedText(*caseName, m_fonts.title, Ink::black), false));
    rows.push_back(Row::spacer(18, false));
    const auto messageCount = static_cast<std::int64_t>(m_input.selection.messages.size());
    const std::string selection = m_input.scope.scopeDescription(messageCount);
    // An excerpt states its selection twice: here in a box above the facts, and again in the
    // "Selection" row, which is emphasized for excerpts only. Both use the one `selection` string,
    // so they cannot differ.
    if (m_input.scope.excerpt) {
        appendRows(rows, noticeBox(selection));
        rows.push_back(Row::spacer(10, false));
    }
    std::vector<std::pair<std::string, std::string>> facts;
    facts.emplace_back("Conversation", shownTitle());
    facts.emplace_back("Participants", platform::joined(participantLines(), "\n"));
    facts.emplace_back("Selection", selection);
    facts.emplace_back("Messages dated", dateRangeText());
    facts.emplace_back(
        "Messages",
        m_input.scope.excerpt ? excerptCountText(*m_input.scope.excerpt) : std::to_string(messageCount));
    facts.emplace_back("Attachments", attachmentSummary());
    // The row also appears when there are no calls but some call history was unavailable, so that
    // an empty result is not passed over in silence.
    if (!m_input.selection.calls.empty() || callsUnavailable()) facts.emplace_back("Calls", callsScopeText());
    std::vector<std::string> sourceLines;
    for (const SourceInfo& source : m_input.sources)
        sourceLines.push_back(sourceSummaryLine(
            source, encryptedPaths().contains(source.path), m_input.terms, m_fmt.timestamp));
    // This row is present even with no sources, whereas "Source notes" below is left out when
    // there are none.
    facts.emplace_back("Sources read",
                       sourceLines.empty() ? "Not recorded" : platform::joined(sourceLines, "\n"));
    if (const auto notes = normalizedNotes(); !notes.empty())
        facts.emplace_back("Source notes", platform::joined(notes, "\n"));
    if (options.preparedBy && !options.preparedBy->empty())
        facts.emplace_back("Prepared by", *options.preparedBy);
    facts.emplace_back("Exported", m_fmt.timestamp.string(m_input.exportDate));
    facts.emplace_back("Time zone used", m_zoneText);
    facts.emplace_back("Software", m_input.version.softwareDescription());
    appendRows(
        rows,
        keyValueRows(facts,
                     m_input.scope.excerpt ? std::set<std::string>{"Selection"} : std::set<std::string>{}));
    rows.push_back(Row::spacer(20, false));
    appendRows(rows, paragraphRows(std::string(LibraryText::closingStatement), m_fonts.small, Ink::darkGrey));
    return {.rows = std::move(rows), .startsNewPage = true, .showsHeader = false};
}

// Lays out two small paragraphs: what is shown and in which time zone, then when, with what and
// from where it was exported. For an excerpt the first begins "Excerpt: 12 of 340 messages",
// otherwise "Messages (340)"; both beginnings must read on into ", dated ...".
std::vector<Row> DocumentBuilder::messagesIntro() {
    const auto count = static_cast<std::int64_t>(m_input.selection.messages.size());
    std::string first;
    if (m_input.scope.excerpt) {
        first = "Excerpt: " + std::to_string(count) + " of " +
                std::to_string(m_input.scope.excerpt->totalInRange) + " messages " +
                m_input.scope.rangePhrase() + " are shown";
    } else {
        first = "Messages (" + std::to_string(count) + ")";
    }
    const std::string paragraph1 =
        first + ", dated " + dateRangeText() + ". Times are shown in " + m_zoneText + ".";
    // These words stand in the sentence when no source is recorded; otherwise the summary lines
    // replace them, joined by semicolons because they run on within one sentence, not one per line
    // as on the cover.
    std::string sourceText = "the sources listed";
    if (!m_input.sources.empty()) {
        std::vector<std::string> lines;
        for (const SourceInfo& source : m_input.sources)
            lines.push_back(sourceSummaryLine(
                source, encryptedPaths().contains(source.path), m_input.terms, m_fmt.timestamp));
        sourceText = platform::joined(lines, "; ");
    }
    const std::string paragraph2 = "Exported " + m_fmt.timestamp.string(m_input.exportDate) + " with " +
                                   m_input.version.softwareDescription() + " from " + sourceText + ". " +
                                   m_input.scope.scopeDescription(count) + ".";
    std::vector<Row> rows;
    for (const std::string& paragraph : {paragraph1, paragraph2})
        appendRows(rows,
                   lineRows(leftToRight(attributedText(paragraph, m_fonts.meta, Ink::darkGrey)),
                            TextAlignment::left,
                            false));
    rows.push_back(Row::spacer(6, false));
    // With an empty selection the section still has its introduction, and this line says outright
    // that nothing was found.
    if (count == 0)
        appendRows(rows, paragraphRows("No messages in the selected range.", m_fonts.bodyItalic, Ink::black));
    return rows;
}

// Compares the formatted day, not the dates themselves, so two moments share a header exactly when
// the formatter prints them alike. `day` is the caller's running state: empty before the first
// header, and updated here whenever the text changes. The caller must pass dates in the order in
// which their rows are placed, or headers would repeat.
std::vector<Row> DocumentBuilder::dayHeaderIfNeeded(Date date, std::optional<std::string>& day) {
    std::string text = m_fmt.day.string(date);
    if (day && *day == text) return {};
    day = text;
    return dayHeaderRows(text);
}

// Draws the day centred between two thin rules. With a margin of 50, a content width of 500 and a
// text 100 wide, the text starts at 250, the left rule runs from 50 to 240 and the right one from
// 360 to 550, which leaves 10 on each side of the text.
std::vector<Row> DocumentBuilder::dayHeaderRows(const std::string& text) {
    const double W = contentWidth();
    const double marginX = m_geometry.marginX;
    const auto lines =
        layoutLines(attributedText(text, m_fonts.smallBold, Ink::darkGrey), W, BreakMode::word);
    // Text that yields no line gives no header at all; otherwise only the first line is drawn.
    if (lines.empty()) return {};
    const LaidLine& line = lines.front();
    const double w = line.width;
    const double x = marginX + (W - w) / 2;
    const double leading = TextLayout::rowLeading(line);
    const double h = TextLayout::rowHeight(line);
    const double ruleY = std::round(h / 2);
    Row row;
    row.height = h;
    // Keeps the header from being parted from what follows it, so that a day is not announced at
    // the foot of a page with its messages on the next.
    row.keepWithNext = true;
    // Text wider than the content width less 20 would make the rule's width negative, so both
    // rules are cut off at zero.
    row.ops.push_back({DrawOp::Fill{{marginX, ruleY, std::max(x - 10 - marginX, 0.0), 0.5}, Ink::ruleGrey}});
    row.ops.push_back(
        {DrawOp::Fill{{x + w + 10, ruleY, std::max(marginX + W - x - w - 10, 0.0), 0.5}, Ink::ruleGrey}});
    // Half of the leading goes above the ascent, which centres the line in the row's height.
    row.ops.push_back({DrawOp::Text{line.text, {{line.range, x, line.ascent + leading / 2}}}});
    return {Row::spacer(8, true), std::move(row), Row::spacer(8, true)};
}

std::vector<Row> DocumentBuilder::groupHistoryNoteRows() {
    std::vector<Row> rows{Row::spacer(6, true)};
    appendRows(rows,
               centredRows(leftToRight(attributedText(
                               m_input.scope.groupHistoryNote(), m_fonts.smallBold, Ink::darkGrey)),
                           true));
    rows.push_back(Row::spacer(2, true));
    return rows;
}

// Joins the scrubbed description in bold with a plain label and time. The left-to-right style is
// applied after the two are joined, because it has to cover the whole length of the paragraph.
std::vector<Row> DocumentBuilder::groupEventRow(const ConversationEvent& event, std::int64_t anchor) {
    AttributedText text = attributedText(scrubbed(event.description()), m_fonts.metaBold, Ink::darkGrey);
    text.append(attributedText(
        std::string(dot) + "Group event" + std::string(dot) + m_fmt.timestamp.string(event.date),
        m_fonts.meta,
        Ink::darkGrey));
    std::vector<Row> rows{Row::spacer(4, false)};
    appendRows(rows, centredRows(leftToRight(std::move(text)), false, anchor));
    rows.push_back(Row::spacer(8, false));
    return rows;
}

// Gives "… 1 message omitted from this excerpt …", or "… 12 messages omitted ..." for other
// counts. `messagesSection` calls it only for counts above zero.
std::vector<Row> DocumentBuilder::omittedMarkerRow(std::int64_t count) {
    const std::string text = "\u2026 " + std::to_string(count) + " message" + (count == 1 ? "" : "s") +
                             " omitted from this excerpt \u2026";
    std::vector<Row> rows{Row::spacer(6, false)};
    appendRows(rows, centredRows(attributedText(text, m_fonts.metaItalic, Ink::darkGrey), false));
    rows.push_back(Row::spacer(6, false));
    return rows;
}

// Walks messages and events with one index each, and neither index steps back, so both lists must
// be in date order. The sink may receive a group with no rows and has to accept it.
void DocumentBuilder::messagesSection(const Progress& progress, const RowSink& emit) {
    emit(messagesIntro());
    std::optional<std::string> day;
    const auto& messages = m_input.selection.messages;
    const auto& events = m_input.selection.conversation.events;
    const std::size_t count = messages.size();
    const double denominator = static_cast<double>(std::max<std::size_t>(count, 1));
    std::size_t j = 0;
    // Measuring in parallel is used only while recording, since each job fills a recording tape of
    // its own. In other modes, and for 64 messages or fewer, each message is laid out on this
    // thread when its turn comes.
    const bool batched = tape.mode == LayoutTape::Mode::record && count > 64;
    std::vector<std::pair<std::vector<Row>, LayoutTape>> batch;
    std::size_t batchStart = 0;
    // The runs after the one being placed are measured meanwhile, so the workers never wait on
    // this thread's placing.
    std::deque<MeasuringMessages> ahead;
    std::size_t nextRun = 0;
    // Starts runs of up to 256 messages until three are waiting or no messages are left. With 1000
    // messages the first call starts 0-255, 256-511 and 512-767; the next, once one is taken,
    // starts the short last run 768-999. If this function leaves early by an exception, destroying
    // `ahead` waits for the running jobs, which use the builder.
    const auto measureAhead = [&] {
        while (ahead.size() < measuredRunsAhead && nextRun < count) {
            std::vector<std::size_t> indices;
            for (std::size_t k = nextRun; k < std::min(nextRun + 256, count); ++k) indices.push_back(k);
            nextRun += indices.size();
            ahead.emplace_back(indices, *this, messages);
        }
    };
    const auto emitEvent = [&](std::size_t eventIndex) {
        // The note on group history comes once, ahead of the first event and its day header.
        if (eventIndex == 0 && m_input.scope.historyEventCount > 0) emit(groupHistoryNoteRows());
        std::vector<Row> group = dayHeaderIfNeeded(events[eventIndex].date, day);
        // Event anchors begin at the message count, which keeps them apart from the message
        // indices: with 100 messages the third event gets 102.
        appendRows(group, groupEventRow(events[eventIndex], static_cast<std::int64_t>(count + eventIndex)));
        emit(std::move(group));
    };
    for (std::size_t i = 0; i < count; ++i) {
        // `check` throws when the export is cancelled, so groups already emitted stay with the
        // sink and no more follow.
        if (i % 50 == 0 && cancellation) cancellation->check();
        // Progress is reported whether or not there is anything to cancel.
        if (i % 200 == 0 && progress) progress(static_cast<double>(i) / denominator);
        const Message& message = messages[i];
        std::vector<Row> group;
        // The map is keyed by the id of the message that comes after the gap.
        if (!m_input.omittedBefore.empty()) {
            if (const auto found = m_input.omittedBefore.find(message.id);
                found != m_input.omittedBefore.end() && found->second > 0)
                appendRows(group, omittedMarkerRow(found->second));
        }
        // Only events strictly earlier than the message go before it; one with the same date
        // follows it. The omission marker is sent first, so it stands above these events, and the
        // group is cleared because a moved-from vector must not be relied on to be empty.
        if (j < events.size() && events[j].date < message.date) {
            emit(std::move(group));
            group.clear();
            while (j < events.size() && events[j].date < message.date) emitEvent(j++);
        }
        appendRows(group, dayHeaderIfNeeded(message.date, day));
        if (batched) {
            // Runs are taken in the order they were started and each is used up before the next,
            // so the front run always begins at message `i`. After 0-255 the test first holds
            // again at 256.
            if (batch.empty() || i >= batchStart + batch.size()) {
                batchStart = i;
                measureAhead();
                MeasuringMessages current = std::move(ahead.front());
                ahead.pop_front();
                // Refills the place just freed before waiting on the current run, so the workers
                // have further runs to go on with while `finish` blocks.
                measureAhead();
                batch = current.finish();
            }
            auto& [rows, recorded] = batch[i - batchStart];
            // The tape is appended only as its message is placed, after any event or day header
            // before it, so that the recorded line breaks follow the order of the rows. Moving the
            // rows out leaves the size of `batch` as it was, and the test above depends on that
            // size.
            tape.append(recorded);
            appendRows(group, std::move(rows));
        } else {
            appendRows(group, messageItems(i, message));
        }
        emit(std::move(group));
    }
    while (j < events.size()) emitEvent(j++);
    // Messages left out after the last one shown have no following id, so their count is held
    // under a key of its own. The marker comes after the remaining events.
    if (const auto found = m_input.omittedBefore.find(std::string(omittedEndKey));
        found != m_input.omittedBefore.end() && found->second > 0)
        emit(omittedMarkerRow(found->second));
    if (progress) progress(1.0);
}

// Puts a heading and a sentence on the scope above a table with one row per call.
Section DocumentBuilder::callsSection() {
    const auto& calls = m_input.selection.calls;
    const auto& messages = m_input.selection.messages;
    std::vector<Row> rows = headingRows("Calls (" + std::to_string(calls.size()) + ")", m_fonts.heading, 0);
    const std::string from =
        callsUnavailable()
            ? "from the call history of the sources listed that could be read (see Source notes)"
            : "from the call history of the sources listed";
    std::string sentence;
    // The check for messages guards `front` and `back`, which may not be called on an empty
    // vector. Without messages the sentence falls back to the range phrase.
    if (m_input.scope.callsLimitedToExcerpt && !messages.empty()) {
        sentence = "Calls with the conversation participants between the first and last exported message (" +
                   m_fmt.timestamp.string(messages.front().date) + " to " +
                   m_fmt.timestamp.string(messages.back().date) + "), " + from + ".";
    } else {
        sentence =
            "Calls with the conversation participants " + m_input.scope.rangePhrase() + ", " + from + ".";
    }
    appendRows(rows, paragraphRows(sentence, m_fonts.small, Ink::darkGrey));
    rows.push_back(Row::spacer(6, true));
    // The fractions add up to 1, so the five columns share the full width; a change to one has to
    // be made up in another.
    const auto cols = columns({0.30, 0.13, 0.30, 0.15, 0.12});
    const CellStyle header = [this](const std::string& text) { return headerCellText(text); };
    const CellStyle body = [this](const std::string& text) { return bodyCellText(text); };
    // The header row is kept with the next row, so that it is not left alone at the foot of a
    // page.
    rows.push_back(
        tableRow(cells({"Date and time", "Direction", "Participant", "Service", "Duration"}, cols, header),
                 Ink::lightGrey,
                 true));
    // Sorting works on a copy, so the order of the calls in the input is unchanged.
    for (const Call& call : sortCallsByDate(calls)) {
        std::string direction(rawValue(call.direction));
        if (!direction.empty()) direction[0] = platform::Unicode::asciiUppercased(direction[0]);
        // A missed call of zero length shows "-" instead of a duration; a missed call with any
        // other duration is formatted like the rest.
        const std::string duration = call.direction == CallDirection::missed && call.duration == 0
                                         ? "-"
                                         : formatCallDuration(call.duration);
        rows.push_back(tableRow(cells({m_fmt.timestamp.string(call.date),
                                       direction,
                                       participantName(call.participant, false),
                                       call.service,
                                       duration},
                                      cols,
                                      body),
                                std::nullopt,
                                false));
    }
    return {.rows = std::move(rows), .startsNewPage = true, .showsHeader = true};
}
}  // namespace pelliton
