/*
 * Turns the exported messages, calls, attachments and redactions into the sheets of the exhibit
 * workbook. The redactions are first re-anchored to the message texts, and the Messages rows, the
 * attachment names and the Summary all draw on that one map. Message rows are produced on request
 * from a shared context, while call, attachment and summary rows are built up front. Copying and
 * PDF rendering have to come first, since their records, page numbers and page count are inputs.
 * Each row builder must return its cells in the order of the matching column list.
 */
#include "messages/bundle/ExhibitWorkbook.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>

#include "messages/bundle/AttachmentNaming.h"
#include "messages/bundle/ExportRedaction.h"
#include "messages/bundle/ExportSources.h"
#include "messages/bundle/RedactionResolution.h"
#include "messages/library/LibraryText.h"
#include "messages/records/CallDirection.h"
#include "messages/records/RecordTexts.h"
#include "messages/render/DocumentBuilder.h"
#include "messages/render/RenderFormatters.h"
#include "messages/render/RenderText.h"
#include "messages/sources/HandleIdentity.h"
#include "platform/Filled.h"
#include "platform/Joined.h"
#include "platform/Unicode.h"

namespace pelliton::ExhibitWorkbook {
namespace {
/// "Messages", then "Messages (2)", "Messages (3)", …
std::string partName(const std::string& name, std::int64_t part) {
    // The part is counted from 0 but shown from 1, and the first sheet keeps the plain name: part
    // 0 gives "Calls", part 1 gives "Calls (2)".
    return part == 0 ? name : name + " (" + std::to_string(part + 1) + ")";
}

/// A list longer than one sheet holds continues on numbered sheets, so no row is ever dropped; an
/// empty list keeps its one sheet.
void appendSheets(std::vector<workbook::XLSXSheet>& sheets, const std::string& name,
                  const std::vector<workbook::XLSXColumn>& columns,
                  std::vector<workbook::XLSXSheet::Row> rows, std::int64_t rowsPerSheet) {
    const auto count = static_cast<std::int64_t>(rows.size());
    // A list that fits, the empty one included, is moved whole into one sheet under its plain
    // name.
    if (count <= rowsPerSheet) {
        sheets.emplace_back(name, columns, std::move(rows));
        return;
    }
    // Needs a rowsPerSheet of at least 1, or the loop would never advance; sheets() sees to that.
    // With 25 rows and 10 per sheet the parts start at 0, 10 and 20 and hold 10, 10 and 5 rows.
    for (std::int64_t first = 0, part = 0; first < count; first += rowsPerSheet, ++part) {
        const auto begin = rows.begin() + first;
        const auto end = rows.begin() + std::min(count, first + rowsPerSheet);
        // The move iterators take the cells out of the source list instead of copying them. That
        // is fine because the slices do not overlap and the list is not read again.
        sheets.emplace_back(partName(name, part),
                            columns,
                            std::vector<workbook::XLSXSheet::Row>(std::make_move_iterator(begin),
                                                                  std::make_move_iterator(end)));
    }
}

/// The streamed form: each part asks `provider` for its own stretch of positions.
void appendSheets(std::vector<workbook::XLSXSheet>& sheets, const std::string& name,
                  const std::vector<workbook::XLSXColumn>& columns, std::int64_t count,
                  const workbook::XLSXSheet::Provider& provider, std::int64_t rowsPerSheet) {
    std::int64_t part = 0;
    std::int64_t first = 0;
    // The test comes after the body so that a count of 0 still adds one sheet, of length 0, which
    // shows the reader that there was nothing to list.
    do {
        const std::int64_t length = std::min(rowsPerSheet, count - first);
        // Positions restart at 0 on each sheet, so the start of the part is added back: with 10
        // rows per sheet, position 3 of the second part asks the provider for row 13. The start is
        // captured by value because the loop changes it afterwards, and the provider is captured
        // by value so that it outlives this call.
        sheets.emplace_back(partName(name, part), columns, length, [provider, first](std::int64_t position) {
            return provider(first + position);
        });
        first += length;
        ++part;
    } while (first < count);
}

// Counts messages, not ranges. An entry that redacts neither text nor attachments has no effect on
// the output and is left out of the figure.
std::int64_t redactionCount(const std::map<std::string, Redaction>& redactions) {
    return std::count_if(redactions.begin(), redactions.end(), [](const auto& entry) {
        return entry.second.redactText || entry.second.redactAttachments;
    });
}

// Builds a single multi-line cell: the owner first, then one line for each listed participant.
// Without any known owner handle the owner line still appears, only without the list after it.
std::string participantsValue(const ExportSelection& selection, const ExportDocumentInfo& info,
                              const RedactionTerms& terms) {
    std::vector<std::string> lines;
    const std::vector<std::string> owners = ownerHandles(info.sources, selection.messages);
    if (owners.empty()) {
        lines.emplace_back("Me (owner of the sources)");
    } else {
        std::vector<std::string> scrubbed;
        for (const std::string& handle : owners) scrubbed.push_back(terms.scrub(handle));
        lines.push_back("Me (owner of the sources): " + platform::joined(scrubbed, ", "));
    }
    // The people the PDF lists, in its order.
    for (const Participant& participant :
         listedParticipants(selection.conversation, selection.messages, selection.damagedMessageIDs)) {
        // The other branch dereferences displayName, so it relies on hasShownDisplayName() being
        // true only when a name is set. There the name and the handle are scrubbed separately, and
        // the brackets are added afterwards.
        if (!participant.hasShownDisplayName()) {
            lines.push_back(terms.scrub(participant.shownName()));
        } else {
            lines.push_back(terms.scrub(*participant.displayName) + " (" + terms.scrub(participant.handle) +
                            ")");
        }
        // The lookup uses the canonical form of the handle, so membersLeftBefore has to hold
        // canonical handles too, or the note would be missed. It is appended to the line just
        // added for this participant.
        if (selection.membersLeftBefore.contains(HandleIdentity::canonical(participant.handle)))
            lines.back() += RenderText::leftBeforeExcerpt;
    }
    return platform::joined(lines, "\n");
}

// The quoted words "Picked" and "Context" refer to values in the Excerpt column of the Messages
// sheet; the wording here has to change with them.
std::string excerptValue(const ExportScope::ExcerptInfo& excerpt) {
    return std::to_string(excerpt.shown) + " of " + std::to_string(excerpt.totalInRange) +
           " messages shown: " + std::to_string(excerpt.pickedIDs.size()) +
           " picked (\"Picked\" in the Excerpt column) with up to " + std::to_string(excerpt.context) +
           " message(s) of context (\"Context\"); " + std::to_string(excerpt.omitted()) +
           " message(s) omitted. The PDF marks each gap.";
}

std::string groupEventsValue(std::size_t eventCount, const ExportScope& scope) {
    std::string text = std::to_string(eventCount) + " (rows with Direction \"Event\" on the Messages sheet)";
    if (scope.historyEventCount > 0) {
        std::string heading(ExportScope::groupHistoryTitle);
        // The title now stands in mid-sentence, so its first letter is lowered. Only the first
        // byte is converted, which suits a title that starts with an ASCII letter.
        heading = platform::Unicode::lowercased(heading.substr(0, 1)) + heading.substr(1);
        text += "; the first " + std::to_string(scope.historyEventCount) + " are the " + heading +
                ", dated before the first exported message";
        // The count of events not shown is mentioned only beside a history block, since it
        // qualifies that block.
        if (scope.historyEventsNotShown > 0) {
            text += " (" + std::to_string(scope.historyEventsNotShown) + " earlier group event(s) not shown)";
        }
    }
    return text;
}

std::string redactionsValue(const std::map<std::string, Redaction>& redactions, const ExportScope& scope) {
    // The count covers messages only. Terms removed everywhere and widened redactions are added as
    // separate clauses, so an export with 3 terms and no redacted message reads "None; 3 redacted
    // word(s) removed everywhere".
    const std::int64_t count = redactionCount(redactions);
    std::string text =
        count == 0 ? "None" : std::to_string(count) + " message(s) with redacted text or attachments";
    if (scope.redactionTermCount > 0) {
        text += "; " + std::to_string(scope.redactionTermCount) + " redacted word(s) removed everywhere";
    }
    if (scope.redactionsWidened > 0) {
        text += "; " + std::to_string(scope.redactionsWidened) +
                " message(s) redacted in full because the text changed after the redaction was made";
    }
    return text;
}

std::string attachmentsValue(const ExportSelection& selection,
                             const std::map<std::string, Redaction>& redactions,
                             const std::vector<ExportedAttachment>& attachments) {
    // The total comes from the messages and not from the copy records, so withheld attachments are
    // part of it. A message with 3 attachments and redactAttachments set adds 3 to both figures.
    std::int64_t total = 0;
    std::int64_t withheld = 0;
    for (const Message& message : selection.messages) {
        const auto count = static_cast<std::int64_t>(message.attachments.size());
        total += count;
        const Redaction* redaction = RedactionResolution::find(redactions, message.id);
        if (redaction && redaction->redactAttachments) withheld += count;
    }
    const std::int64_t unreadable = unreadableCount(attachments);
    // Unreadable files are taken out of the uncopied count so that they are reported once, under
    // their own heading: 5 uncopied with 2 unreadable are passed on as 3 and 2.
    return attachmentCountText(total, uncopiedCount(attachments) - unreadable, unreadable, withheld);
}

std::string timeZoneValue(const ExportSelection& selection, const workbook::TimeZone& zone, Date exportDate) {
    // A set keeps each offset once and in ascending order. Messages on both sides of a clock
    // change give two entries, for example 3600 and 7200 seconds.
    std::set<std::int64_t> offsets;
    for (const Message& message : selection.messages) offsets.insert(zone.offsetSeconds(message.date));
    // With no message to take an offset from, the export date supplies one, so the line never
    // lacks an offset.
    if (selection.messages.empty()) offsets.insert(zone.offsetSeconds(exportDate));
    const RenderFormatters formatters(zone);
    return timeZoneLine(offsets, formatters.timeZone) +
           ". Date and time cells are in this zone; the Time zone column gives each row's offset.";
}
}  // namespace

// The list is built on the first call and the returned reference stays valid afterwards. The two
// columns match the label and value pairs that sheets() turns into cells.
const std::vector<workbook::XLSXColumn>& summaryColumns() {
    static const std::vector<workbook::XLSXColumn> columns{{"Item", 28, false}, {"Value", 110, true}};
    return columns;
}

// Rows from messageRow must follow this order. The Summary refers to the Direction, Excerpt and
// Time zone columns by name in groupEventsValue, excerptValue and timeZoneValue, so renaming one
// here means changing the text there.
const std::vector<workbook::XLSXColumn>& messageColumns() {
    static const std::vector<workbook::XLSXColumn> columns{
        {"Date", 12, false},     {"Time", 10, false},      {"Time zone", 24, false},
        {"Sender", 24, false},   {"Handle", 22, false},    {"Direction", 10, false},
        {"Service", 10, false},  {"Text", 70, true},       {"Attachments", 30, true},
        {"Reply to", 40, true},  {"Edited at", 22, false}, {"Earlier versions", 50, true},
        {"Unsent at", 30, true}, {"Reactions", 24, true},  {"Source", 22, false},
        {"Excerpt", 10, false},  {"PDF page", 9, false},   {"Bates", 16, false},
        {"Type", 14, false},
    };
    return columns;
}

// callRow fills these eight columns by position; a column added or moved here needs the same
// change there.
const std::vector<workbook::XLSXColumn>& callColumns() {
    static const std::vector<workbook::XLSXColumn> columns{
        {"Date", 12, false},
        {"Time", 10, false},
        {"Time zone", 24, false},
        {"Direction", 10, false},
        {"Contact", 24, false},
        {"Handle", 22, false},
        {"Duration (h:mm:ss)", 18, false},
        {"Service", 16, false},
    };
    return columns;
}

// attachmentRow fills these eight columns by position, so the two have to change together.
const std::vector<workbook::XLSXColumn>& attachmentColumns() {
    static const std::vector<workbook::XLSXColumn> columns{
        {"Message date", 20, false},
        {"Time zone", 24, false},
        {"Sender", 24, false},
        {"File name", 36, false},
        {"Type", 18, false},
        {"Size", 12, false},
        {"SHA-256", 68, false},
        {"Path in export", 50, false},
    };
    return columns;
}

std::vector<workbook::XLSXSheet> sheets(const ExportSelection& selection, const ExhibitOptions& options,
                                        const std::vector<Redaction>& redactions,
                                        const std::map<std::string, std::vector<SourceKind>>& sources,
                                        const std::vector<ExportedAttachment>& attachments,
                                        const PDFRenderOutput& pdfOutput,
                                        const std::optional<std::string>& pdfFileName, Date exportDate,
                                        const ExportDocumentInfo& info, std::int64_t rowsPerSheet) {
    // A value of 0 or less would keep appendSheets from advancing through a list that has rows.
    if (rowsPerSheet < 1) rowsPerSheet = 1;
    // 1. The values every sheet shares.
    const workbook::TimeZone& zone = options.timeZone;
    // Groups the redactions by message ID, then fits them to the texts being exported. This comes
    // before any use of them, so that row cells, attachment names and Summary figures agree.
    std::map<std::string, Redaction> perMessage =
        ExportRedaction::reanchored(ExportRedaction::byMessage(redactions), selection.messages);

    // 2. The Messages sheet: only the entry list and the GUID index are built ahead.
    auto context = std::make_shared<MessageRowContext>(MessageRowContext{
        .entries = messageSheetEntries(selection.messages, selection.conversation.events),
        .messages = selection.messages,
        .events = selection.conversation.events,
        .zone = zone,
        .terms = info.terms,
        .ownerHandle = primaryOwnerHandle(info.sources, selection.messages),
        .messagePages = pdfOutput.messagePages,
        .messageBates = pdfOutput.messageBates,
        .redactions = perMessage,
        .attachmentNames = AttachmentNaming::exportName(selection.messages, perMessage, info.terms),
        .guidIndex = guidIndex(selection.messages),
        .formatter = dateTimeFormatter(zone),
        .sources = sources,
        .pickedIDs = info.scope.excerpt ? std::optional(info.scope.excerpt->pickedIDs) : std::nullopt,
        .damagedIDs = selection.damagedMessageIDs,
    });
    const auto entryCount = static_cast<std::int64_t>(context->entries.size());

    // 3. Calls, oldest first.
    std::vector<workbook::XLSXSheet::Row> callRows;
    for (const Call& call : sortCallsByDate(selection.calls)) {
        callRows.push_back(callRow(call, zone, info.terms));
    }

    // 4. Attachments, in record order.
    std::vector<workbook::XLSXSheet::Row> attachmentRows;
    for (const ExportedAttachment& record : attachments) {
        attachmentRows.push_back(attachmentRow(record, zone, info.terms));
    }

    // 5. Summary.
    std::vector<workbook::XLSXSheet::Row> summary;
    // The returned list is a temporary that lives until the loop ends and has no other reader, so
    // its strings can be moved into the cells.
    for (auto& [item, value] : summaryRows(selection,
                                           options,
                                           perMessage,
                                           attachments,
                                           pdfOutput.pageCount,
                                           info,
                                           exportDate,
                                           pdfFileName,
                                           info.terms)) {
        summary.push_back(
            {workbook::XLSXCell::text(std::move(item)), workbook::XLSXCell::text(std::move(value))});
    }

    std::vector<workbook::XLSXSheet> result;
    // The Summary is added directly and not through appendSheets, so it stays on one sheet
    // whatever rowsPerSheet is.
    result.emplace_back("Summary", summaryColumns(), std::move(summary));
    // The row function holds the shared context, which therefore lives as long as a sheet still
    // needs it, even after this function has returned.
    appendSheets(
        result,
        "Messages",
        messageColumns(),
        entryCount,
        [context](std::int64_t position) { return messageRow(position, *context); },
        rowsPerSheet);
    appendSheets(result, "Calls", callColumns(), std::move(callRows), rowsPerSheet);
    appendSheets(result, "Attachments", attachmentColumns(), std::move(attachmentRows), rowsPerSheet);
    return result;
}

// Returns label and value pairs in display order. A list of pairs is used because labels may
// repeat, as "Source database SHA-256" does for each fingerprint. Rows that depend on optional
// data are left out when it is absent.
std::vector<std::pair<std::string, std::string>> summaryRows(
    const ExportSelection& selection, const ExhibitOptions& options,
    const std::map<std::string, Redaction>& redactions, const std::vector<ExportedAttachment>& attachments,
    std::int64_t pageCount, const ExportDocumentInfo& info, Date exportDate,
    const std::optional<std::string>& pdfFileName, const RedactionTerms& terms) {
    const ExportScope& scope = info.scope;
    const WholeSecondDateFormatter formatter = dateTimeFormatter(options.timeZone);
    const auto messageCount = static_cast<std::int64_t>(selection.messages.size());
    std::vector<std::pair<std::string, std::string>> rows;

    rows.emplace_back("Selection", scope.scopeDescription(messageCount));
    // Emptiness is tested after normalizing, so notes that normalize to nothing leave no row
    // behind.
    if (const auto notes = normalizedSourceNotes(scope.sourceNotes); !notes.empty()) {
        rows.emplace_back("Source notes", platform::joined(notes, "\n"));
    }
    if (options.exhibitLabel && !options.exhibitLabel->empty())
        rows.emplace_back("Exhibit label", *options.exhibitLabel);
    if (options.caseName && !options.caseName->empty())
        rows.emplace_back("Case", terms.scrub(*options.caseName));
    rows.emplace_back("Conversation", terms.scrub(selection.conversation.title));
    rows.emplace_back("Participants", participantsValue(selection, info, terms));
    // front() and back() need at least one message. Taking the smaller and larger of the two dates
    // puts the earlier one first whether the list runs forwards or backwards, but it does rely on
    // the extremes standing at the ends.
    if (!selection.messages.empty()) {
        const Date first = selection.messages.front().date;
        const Date last = selection.messages.back().date;
        rows.emplace_back(
            "Messages dated",
            formatter.string(std::min(first, last)) + " to " + formatter.string(std::max(first, last)));
    }
    // This is the range asked for, which can be wider than the dates of the messages found in the
    // row above.
    rows.emplace_back(
        "Date range selected",
        scope.requestedRange ? rangeText(*scope.requestedRange, formatter) : "None (whole conversation)");
    if (scope.excerpt) rows.emplace_back("Excerpt", excerptValue(*scope.excerpt));
    rows.emplace_back("Messages", std::to_string(messageCount));
    if (!selection.conversation.events.empty()) {
        rows.emplace_back("Group events", groupEventsValue(selection.conversation.events.size(), scope));
    }
    std::string calls = scope.callsCountText(static_cast<std::int64_t>(selection.calls.size()));
    // The limit is explained only when there are calls in the list for it to describe.
    if (scope.callsLimitedToExcerpt && !selection.calls.empty()) {
        calls += " (only calls between the first and last exported message)";
    }
    rows.emplace_back("Calls", calls);
    rows.emplace_back("Attachments", attachmentsValue(selection, redactions, attachments));
    rows.emplace_back("Redactions", redactionsValue(redactions, scope));
    // Duplicates are merged between sources, so the row appears only from two sources up.
    if (info.sources.size() > 1) {
        rows.emplace_back(
            "Merging",
            platform::filled(LibraryText::mergedDuplicates, {std::to_string(scope.mergedDuplicates)}));
    }
    rows.emplace_back("Time zone", timeZoneValue(selection, options.timeZone, exportDate));
    rows.emplace_back("Exported", formatter.string(exportDate));
    rows.emplace_back("Software", info.version.softwareDescription());
    const std::set<std::string> encryptedPaths = decryptedCopyPaths(info.fingerprints);
    for (std::size_t index = 0; index < info.sources.size(); ++index) {
        const SourceInfo& source = info.sources[index];
        // Sources are numbered from 1 in list order. The fingerprint rows below derive the same
        // numbers from the same list, so its order must not change in between.
        rows.emplace_back("Source " + std::to_string(index + 1),
                          sourceSummaryLine(source, encryptedPaths.contains(source.path), terms, formatter) +
                              ", " + terms.scrub(source.path));
    }
    for (const FingerprintRow& row : fingerprintDescription(info.fingerprints)) {
        // The scrubbed path is only the fallback. If the fingerprint's path equals that of the
        // second source, the row says "Source 2" instead; the comparison uses the unscrubbed paths
        // on both sides.
        std::string sourceName = terms.scrub(row.sourcePath);
        for (std::size_t index = 0; index < info.sources.size(); ++index) {
            if (info.sources[index].path == row.sourcePath) {
                sourceName = "Source " + std::to_string(index + 1);
                break;
            }
        }
        rows.emplace_back("Source database SHA-256", row.label + ", " + sourceName + ": " + row.sha256);
    }
    if (scope.textAppendix) {
        rows.emplace_back("Text copy",
                          "Messages as text.txt: the message text in reading order, for search and copy.");
    }
    if (pdfFileName) {
        std::string value = *pdfFileName;
        // A page count below 1 adds nothing, and the file name then stands alone.
        if (pageCount >= 1) value += " (" + std::to_string(pageCount) + " pages)";
        rows.emplace_back("PDF", value);
    }
    rows.emplace_back("Checksums",
                      "SHA256SUMS.txt in the export folder lists the SHA-256 of every exported file.");
    return rows;
}

workbook::XLSXSheet::Row callRow(const Call& call, const workbook::TimeZone& zone,
                                 const RedactionTerms& terms) {
    std::string direction(rawValue(call.direction));
    // The check is needed because substr(1) on an empty string throws. Otherwise the first byte is
    // raised, so a raw value such as "incoming" would become "Incoming".
    if (!direction.empty())
        direction = platform::Unicode::uppercased(direction.substr(0, 1)) + direction.substr(1);
    // Date and time cells carry the same instant in two columns. A call without a display name
    // leaves Contact empty, and the Handle column still identifies the other side.
    return {
        workbook::XLSXCell::date(call.date),
        workbook::XLSXCell::time(call.date),
        workbook::XLSXCell::text(utcOffsetLabel(zone, call.date)),
        workbook::XLSXCell::text(direction),
        workbook::XLSXCell::text(call.participant.displayName ? terms.scrub(*call.participant.displayName)
                                                              : std::string()),
        workbook::XLSXCell::text(handleText(call.participant.handle, terms)),
        workbook::XLSXCell::duration(call.duration),
        workbook::XLSXCell::text(call.service),
    };
}

workbook::XLSXSheet::Row attachmentRow(const ExportedAttachment& record, const workbook::TimeZone& zone,
                                       const RedactionTerms& terms) {
    const Participant& sender = record.sender;
    std::string senderText = "Me";
    if (!sender.isMe) senderText = terms.scrub(sender.shownName());
    // An unknown size gives an empty cell, not 0, so it can be told from an empty file. A record
    // without a path says in the path column whether the file could not be read or was not
    // available.
    return {
        workbook::XLSXCell::dateTime(record.messageDate),
        workbook::XLSXCell::text(utcOffsetLabel(zone, record.messageDate)),
        workbook::XLSXCell::text(senderText),
        workbook::XLSXCell::text(record.displayName),
        workbook::XLSXCell::text(record.mimeType.value_or("")),
        record.byteCount ? workbook::XLSXCell::number(static_cast<double>(*record.byteCount))
                         : workbook::XLSXCell::empty(),
        workbook::XLSXCell::text(record.sha256.value_or("")),
        workbook::XLSXCell::text(record.relativePath.value_or(
            record.isUnreadable ? "Missing (file could not be read from the source)"
                                : "Missing (file not available in the source)")),
    };
}

WholeSecondDateFormatter dateTimeFormatter(const workbook::TimeZone& zone) {
    return makeExportDateFormatter("yyyy-MM-dd HH:mm:ss zzz", zone);
}

std::string utcOffsetLabel(const workbook::TimeZone& zone, Date date) {
    const std::int64_t seconds = zone.offsetSeconds(date);
    // The sign is split off first, so that hours and minutes both come from a positive number:
    // -12600 seconds gives 12600, then 3 hours and 30 minutes, shown as "(UTC-03:30)". Seconds
    // beyond a whole minute are dropped.
    const std::int64_t magnitude = std::llabs(seconds);
    char offset[32];
    std::snprintf(offset,
                  sizeof offset,
                  "(UTC%s%02lld:%02lld)",
                  seconds >= 0 ? "+" : "-",
                  static_cast<long long>(magnitude / 3600),
                  static_cast<long long>(magnitude % 3600 / 60));
    return zone.identifier() + " " + offset;
}

std::string serviceName(Service service) {
    return service == Service::unknown ? "Unknown" : std::string(rawValue(service));
}

std::string redactedText(std::string_view text, const Redaction* redaction) {
    // A null redaction means the message has none, and one that covers only attachments leaves the
    // text as it is.
    if (!redaction || !redaction->redactText) return std::string(text);
    // With ranges, only those stretches are replaced, after being resolved against this very text.
    if (!redaction->ranges().empty()) {
        return ExportScrubber::replace(
            RedactionResolution::textRanges(*redaction, text), text, ExportScrubber::replacement);
    }
    // Text redaction without ranges covers the whole message. An empty text stays empty, because a
    // replacement mark would suggest that something had been there.
    return text.empty() ? std::string() : std::string(ExportScrubber::replacement);
}

std::string senderLabel(const Participant& participant, bool isFromMe, const RedactionTerms& terms) {
    if (isFromMe || participant.isMe) return "Me";
    // A contact name can hold a redaction term as well as the handle: both are scrubbed.
    return terms.scrub(participant.shownName());
}

std::string handleText(std::string_view handle, const RedactionTerms& terms) {
    // A blank handle becomes an empty string, so the cell is left without stray spaces.
    return RecordTexts::isBlank(handle) ? std::string() : terms.scrub(handle);
}

std::string rangeText(const DateRange& range, const WholeSecondDateFormatter& formatter) {
    return formatter.string(range.lowerBound) + " to " + formatter.string(range.upperBound);
}
}  // namespace pelliton::ExhibitWorkbook
