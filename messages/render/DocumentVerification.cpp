/*
 * Builds the verification page of an export: a section of text and tables that states where the
 * messages came from, how they were selected and what each attachment hashes to. verificationPage
 * calls one row builder per topic and appends the results in print order, so the order of the
 * calls is the layout. The builders read the shared input, fonts and formatters of DocumentBuilder
 * and return fresh rows. The free functions at the top turn the export scope and the messages into
 * single sentences for the key and value tables. Text taken from a source, such as a device name
 * or path, is scrubbed when it is printed, while lookups use the raw value.
 */
#include <algorithm>
#include <map>
#include <optional>

#include "messages/bundle/ExportSources.h"
#include "messages/bundle/RedactionResolution.h"
#include "messages/library/LibraryText.h"
#include "messages/render/BatesLabels.h"
#include "messages/render/DocumentBuilder.h"
#include "platform/Filled.h"
#include "platform/Joined.h"
#include "platform/Unicode.h"

namespace pelliton {
namespace {
// Adds a plain "s" for every count but 1, so 0 gives "0 images" and 1 gives "1 image". Pass only
// words that form their plural this way.
std::string plural(std::int64_t count, std::string_view word) {
    return std::to_string(count) + " " + std::string(word) + (count == 1 ? "" : "s");
}

/// "holds" or "and Messages as text.txt hold": the files with the exact text besides the Excel file.
std::string_view exactTextHolders(const ExportScope& scope) {
    // Both the search note and the "Not drawn" row take their wording from here, so the two rows
    // name the same files.
    return scope.textAppendix ? LibraryText::searchNoteHolders : LibraryText::searchNoteHolder;
}

// Dereferences `scope.excerpt` without a test; the caller must have checked that it is set, as
// selectionRows does.
std::string excerptFact(const ExportScope& scope) {
    const auto& excerpt = *scope.excerpt;
    return std::to_string(excerpt.pickedTotal) + " picked message(s) with up to " +
           std::to_string(excerpt.context) + " message(s) of context before and after; " +
           std::to_string(excerpt.shown) + " of " + std::to_string(excerpt.totalInRange) + " messages " +
           scope.rangePhrase() + " shown, " + std::to_string(excerpt.omitted()) +
           " omitted, each gap marked in the conversation";
}

// The count of events comes from the caller, while the history note depends on the scope alone and
// is added only when at least one history event exists.
std::string groupEventsFact(std::size_t eventCount, const ExportScope& scope) {
    std::string text = platform::filled(LibraryText::groupEventsShown, {std::to_string(eventCount)});
    if (scope.historyEventCount >= 1) {
        std::string note = scope.groupHistoryNote();
        // The note continues a sentence after the semicolon, so its first letter is lowered. The
        // empty test must come first, because there is no first character to change in an empty
        // note.
        if (!note.empty()) note[0] = platform::Unicode::asciiLowercased(note[0]);
        text += "; " + note + " at the start";
    }
    return text;
}

// The three parts are decided independently of each other. With 3 redacted messages, 2 terms and
// nothing widened, the text is "3 message(s) with redacted text or attachments, marked in black; 2
// redacted word(s) removed from all text, names and file names".
std::string redactionsFact(std::int64_t redacted, const ExportScope& scope) {
    std::string text = redacted == 0 ? "None"
                                     : std::to_string(redacted) +
                                           " message(s) with redacted text or attachments, marked in black";
    if (scope.redactionTermCount > 0)
        text += "; " + std::to_string(scope.redactionTermCount) +
                " redacted word(s) removed from all text, names and file names";
    if (scope.redactionsWidened > 0)
        text += "; " +
                platform::filled(LibraryText::redactionsWidened, {std::to_string(scope.redactionsWidened)});
    return text;
}

/// Which of the messages' scripts and emoji search or copy badly out of a PDF; none when nothing does.
std::optional<std::string> searchNoteFact(const std::vector<Message>& messages, const ExportScope& scope) {
    // Each flag stays true once one message has set it, so the note says which kinds of text
    // occur, not how often.
    bool complex = false;
    bool emoji = false;
    for (const Message& message : messages) {
        const std::string text = displayText(message);
        // The flag stands on the left of `||`, so the scan of the text is skipped once the answer
        // is known.
        complex = complex || containsComplexScript(text);
        emoji = emoji || containsEmojiSequence(text) || containsFlag(text);
    }
    std::vector<std::string> items;
    if (complex) items.emplace_back(LibraryText::complexScripts);
    if (emoji) items.emplace_back(LibraryText::combinedEmoji);
    // With no value returned, selectionRows leaves out the whole "Search note" row instead of
    // printing an empty one.
    if (items.empty()) return std::nullopt;
    // The order of the arguments matters: first the kinds of text, then the files that hold the
    // exact text. When both kinds occur they are joined by ", and ".
    return platform::filled(LibraryText::searchNote,
                            {platform::joined(items, ", and "), exactTextHolders(scope)});
}

// Counts an attachment once for each message that carries it, which is also how attachmentHashRows
// lists them. The heading's number and the last row's number therefore agree.
std::int64_t attachmentCount(const std::vector<Message>& messages) {
    std::int64_t count = 0;
    for (const Message& message : messages) count += static_cast<std::int64_t>(message.attachments.size());
    return count;
}
}  // namespace

// `totalPages` is used only by exportSettingsRows, for the page count and the end of the Bates
// range; the other builders do not depend on it.
Section DocumentBuilder::verificationPage(std::int64_t totalPages) {
    // 1. The heading and what the page is for; 2. the software and the export; 3. the sources;
    // 4. their database fingerprints; 5. the selection and its filters; 6. the export settings;
    // 7. the totals; 8. each attachment with its hash; 9. the closing statement.
    std::vector<Row> rows = verificationIntroduction();
    appendRows(rows, softwareAndExportRows());
    appendRows(rows, sourceRows());
    appendRows(rows, fingerprintRows());
    appendRows(rows, selectionRows());
    appendRows(rows, exportSettingsRows(totalPages));
    appendRows(rows, totalsRows());
    appendRows(rows, attachmentHashRows());
    rows.push_back(Row::spacer(12, false));
    appendRows(rows, paragraphRows(std::string(LibraryText::closingStatement), m_fonts.small, Ink::darkGrey));
    return {.rows = std::move(rows), .startsNewPage = true, .showsHeader = true};
}

std::vector<Row> DocumentBuilder::verificationHeading(const std::string& title) {
    return headingRows(title, std::nullopt, 14);
}

// The cell holds its text through a shared pointer to const, so the text lives as long as any copy
// of the cell does and cannot be changed through it. `column` is one entry of the result of
// columns(), and its two numbers are passed on unchanged. Callers choose BreakMode::cluster for
// paths, hashes and file names, which can be long runs without a space.
DocumentBuilder::Cell DocumentBuilder::verificationCell(const std::string& text,
                                                        const std::pair<double, double>& column,
                                                        const Font& font, BreakMode mode) const {
    return Cell{std::make_shared<const AttributedText>(attributedText(text, font, Ink::black)),
                column.first,
                column.second,
                mode};
}

std::vector<Row> DocumentBuilder::verificationIntroduction() {
    std::vector<Row> rows = headingRows("Verification", m_fonts.heading, 0);
    // The same flag adds the "Text copy" row in selectionRows, so the introduction and the table
    // agree on whether a text copy exists.
    const std::string_view files =
        m_input.scope.textAppendix ? LibraryText::verifiedFilesWithTextCopy : LibraryText::verifiedFiles;
    appendRows(
        rows,
        paragraphRows(
            platform::filled(LibraryText::verificationPurpose, {files}), m_fonts.small, Ink::darkGrey));
    return rows;
}

std::vector<Row> DocumentBuilder::softwareAndExportRows() {
    std::vector<Row> rows = verificationHeading("Software and export");
    appendRows(rows,
               keyValueRows({{"Software", m_input.version.softwareDescription()},
                             {"Exported", m_fmt.timestamp.string(m_input.exportDate)},
                             {"Time zone used", m_zoneText}},
                            {}));
    return rows;
}

// Sources are numbered by their position in `m_input.sources`, starting at 1. fingerprintRows
// derives its "Source N" from the same positions, so both tables must keep numbering the same list
// in the same order.
std::vector<Row> DocumentBuilder::sourceRows() {
    std::vector<Row> rows = verificationHeading("Sources");
    // The four fractions add up to 1. Each one pairs with a header title and with a cell below, so
    // a new column means changing all three places together.
    const auto cols = columns({0.24, 0.24, 0.18, 0.34});
    const CellStyle header = [this](const std::string& text) { return headerCellText(text); };
    rows.push_back(tableRow(
        cells({"Source", "Device and system", "Captured", "Path"}, cols, header), Ink::lightGrey, true));
    // The test comes after the header row, so an empty list still shows the column titles with the
    // sentence below them.
    if (m_input.sources.empty()) {
        appendRows(rows, paragraphRows("No source details were recorded.", m_fonts.small, Ink::black));
        return rows;
    }
    for (std::size_t k = 0; k < m_input.sources.size(); ++k) {
        const SourceInfo& source = m_input.sources[k];
        // The lookup needs the path as recorded; scrubbing is applied only to the printed copy,
        // since a scrubbed path might no longer match.
        const bool encrypted = encryptedPaths().contains(source.path);
        std::string name = std::to_string(k + 1) + ". " + sourceDescription(source, encrypted);
        if (encrypted) name += "\nEncrypted backup, read with the password the user entered";
        std::vector<std::string> device;
        if (source.deviceName) device.push_back(scrubbed(*source.deviceName));
        if (const auto system = sourceSystemText(source)) device.push_back(*system);
        // Name and system share one line, and the owner goes on a line of its own. Whichever parts
        // are missing, no stray comma or line break is left, because the separators are added only
        // between parts that exist.
        std::string deviceText = platform::joined(device, ", ");
        if (const auto owner = usableOwnerHandle(source.ownerHandle)) {
            if (!deviceText.empty()) deviceText += "\n";
            deviceText += "Owner: " + isolateLeftToRight(scrubbed(displayHandle(*owner)));
        }
        // Must stay after the owner has been added: a source with an owner but no device name or
        // system still has something to show.
        if (deviceText.empty()) deviceText = "Not recorded";
        const std::string captured =
            source.capturedAt ? m_fmt.timestamp.string(*source.capturedAt) : "Not recorded";
        rows.push_back(
            tableRow({verificationCell(name, cols[0], m_fonts.small),
                      verificationCell(deviceText, cols[1], m_fonts.small),
                      verificationCell(captured, cols[2], m_fonts.small),
                      verificationCell(scrubbed(source.path), cols[3], m_fonts.mono, BreakMode::cluster)},
                     std::nullopt,
                     false));
    }
    return rows;
}

// Without fingerprints only the heading and one sentence are returned, so neither the introduction
// nor an empty table is printed.
std::vector<Row> DocumentBuilder::fingerprintRows() {
    std::vector<Row> rows = verificationHeading("Source database fingerprints");
    const auto fingerprints = fingerprintDescription(m_input.fingerprints);
    if (fingerprints.empty()) {
        appendRows(
            rows,
            paragraphRows(
                "No database fingerprints were recorded for this export.", m_fonts.small, Ink::darkGrey));
        return rows;
    }
    std::string intro(LibraryText::fingerprintsIntroduction);
    // One encrypted source is enough to add this sentence, and it is printed once for the whole
    // table rather than per row.
    if (!encryptedPaths().empty()) intro += " " + std::string(LibraryText::encryptedFingerprints);
    appendRows(rows, paragraphRows(intro, m_fonts.small, Ink::darkGrey));
    const auto cols = columns({0.20, 0.19, 0.61});
    const CellStyle header = [this](const std::string& text) { return headerCellText(text); };
    rows.push_back(tableRow(cells({"Source", "File", "SHA-256"}, cols, header), Ink::lightGrey, true));
    const auto& sources = m_input.sources;
    for (const FingerprintRow& entry : fingerprints) {
        // The fallback for a fingerprint whose path matches no listed source: it shows the
        // scrubbed path in place of a number.
        std::string sourceText = "Source\n" + scrubbed(entry.sourcePath);
        for (std::size_t k = 0; k < sources.size(); ++k) {
            // Compares raw paths on both sides. The first match wins, so if two sources had the
            // same path, the fingerprint would carry the lower number.
            if (sources[k].path != entry.sourcePath) continue;
            sourceText = "Source " + std::to_string(k + 1) + ": " +
                         sourceDescription(sources[k], encryptedPaths().contains(sources[k].path));
            break;
        }
        rows.push_back(tableRow({verificationCell(sourceText, cols[0], m_fonts.small),
                                 verificationCell(entry.label, cols[1], m_fonts.small),
                                 verificationCell(entry.sha256, cols[2], m_fonts.mono, BreakMode::cluster)},
                                std::nullopt,
                                false));
    }
    return rows;
}

// Rows for optional features appear only when they apply, while conversation, participants,
// selection, dates and redactions are printed for every export.
std::vector<Row> DocumentBuilder::selectionRows() {
    std::vector<Row> rows = verificationHeading("Selection and filters");
    const ExportScope& scope = m_input.scope;
    const auto messageCount = static_cast<std::int64_t>(m_input.selection.messages.size());
    // A list of pairs keeps the rows in the order they are added and lets a key occur more than
    // once, which the "Filter" rows need; a map would do neither.
    std::vector<std::pair<std::string, std::string>> selection;
    selection.emplace_back("Conversation", shownTitle());
    selection.emplace_back("Participants", platform::joined(participantLines(), "\n"));
    selection.emplace_back("Selection", scope.scopeDescription(messageCount));
    selection.emplace_back(
        "Date range selected",
        scope.requestedRange ? requestedRangeText(*scope.requestedRange) : "None (whole conversation)");
    selection.emplace_back("Messages dated", dateRangeText());
    if (scope.excerpt) selection.emplace_back("Excerpt", excerptFact(scope));
    if (const auto& events = m_input.selection.conversation.events; !events.empty())
        selection.emplace_back("Group events", groupEventsFact(events.size(), scope));
    selection.emplace_back("Redactions", redactionsFact(redactedMessageCount(), scope));
    // Tests the number of sources, not the number of duplicates, so merging two sources that share
    // no message still prints the row with a count of 0.
    if (m_input.sources.size() > 1)
        selection.emplace_back(
            "Merging",
            platform::filled(LibraryText::mergedDuplicates, {std::to_string(scope.mergedDuplicates)}));
    // Each note gets its own "Filter" row, whereas the source notes below share one row with a
    // line for each.
    for (const std::string& note : m_input.filterNotes) selection.emplace_back("Filter", note);
    if (const auto notes = normalizedNotes(); !notes.empty())
        selection.emplace_back("Source notes", platform::joined(notes, "\n"));
    if (scope.textAppendix) selection.emplace_back("Text copy", std::string(LibraryText::textCopyNote));
    if (auto note = searchNoteFact(m_input.selection.messages, scope))
        selection.emplace_back("Search note", std::move(*note));
    if (undrawableCharacters > 0)
        selection.emplace_back(
            "Not drawn",
            platform::filled(LibraryText::undrawableCharacters,
                             {plural(undrawableCharacters, "character"), exactTextHolders(scope)}));
    appendRows(rows, keyValueRows(selection, {}));
    return rows;
}

// The page count is passed in because the rows state it and the last Bates number follows from it.
std::vector<Row> DocumentBuilder::exportSettingsRows(std::int64_t totalPages) {
    std::vector<Row> rows = verificationHeading("Export settings");
    const ExhibitOptions& options = m_input.options;
    // One prefix rule for every page stamp: the footers' trimming, shown here as printed.
    std::string bates = "Not used";
    // An empty result for the first page means that no Bates numbers are in use, and the row then
    // keeps "Not used".
    const std::optional<std::string> first = batesLabel(0, options.batesPrefix, options);
    // Labels are asked for by page index starting at 0, so 12 pages run from index 0 to index 11.
    // The lower bound of 0 keeps the index from going negative when `totalPages` is 0. The last
    // label is dereferenced untested, which relies on batesLabel giving a value for every index
    // once it gives one for index 0 with the same options.
    if (first)
        bates = *first + " to " +
                *batesLabel(std::max<std::int64_t>(totalPages - 1, 0), options.batesPrefix, options);
    // Any page size other than A4 is printed as US Letter, so a further size would need its own
    // case here.
    appendRows(rows,
               keyValueRows({{"Exhibit label", options.exhibitLabel.value_or("None")},
                             {"Case", caseNameText().value_or("None")},
                             {"Prepared by", options.preparedBy.value_or("Not stated")},
                             {"Paper size",
                              m_input.pageSize == ExhibitPageSize::a4 ? "A4 (210 x 297 mm)"
                                                                      : "US Letter (8.5 x 11 in)"},
                             {"Pages", std::to_string(totalPages)},
                             {"Bates numbers", bates},
                             {"Cover page", options.includeCoverPage ? "Included" : "Not included"}},
                            {}));
    return rows;
}

// Received messages are the total minus those sent, so the two always add up: 10 messages with 4
// sent give "10 (4 sent by me, 6 received)".
std::vector<Row> DocumentBuilder::totalsRows() {
    std::vector<Row> rows = verificationHeading("Totals");
    const auto& messages = m_input.selection.messages;
    const auto messageCount = static_cast<std::int64_t>(messages.size());
    const auto sent =
        std::count_if(messages.begin(), messages.end(), [](const Message& m) { return m.isFromMe; });
    // Counted in place: grouping copies every message, and this page is laid out several times.
    std::map<Service, std::int64_t> serviceCounts;
    // A service seen for the first time starts at 0, so only services that occur in the selection
    // are listed.
    for (const Message& message : messages) ++serviceCounts[message.service];
    std::vector<std::string> byService;
    for (const auto& [service, count] : serviceCounts)
        byService.push_back(serviceLabel(service) + " " + std::to_string(count));
    // The map is ordered by the Service value; sorting the finished strings orders them by the
    // printed label instead.
    std::sort(byService.begin(), byService.end());
    // A message that was both edited and unsent counts as unsent only, so no message is in both
    // numbers.
    const auto edited = std::count_if(
        messages.begin(), messages.end(), [](const Message& m) { return m.isEdited && !m.isUnsent; });
    const auto unsent =
        std::count_if(messages.begin(), messages.end(), [](const Message& m) { return m.isUnsent; });
    std::int64_t images = 0;
    for (const Message& message : messages) {
        for (const Attachment& attachment : message.attachments) {
            // An attachment with no recorded type is treated as having an empty one and is not
            // counted as an image.
            if (attachment.mimeType.value_or("").starts_with("image/")) ++images;
        }
    }
    appendRows(rows,
               keyValueRows({{"Messages",
                              std::to_string(messageCount) + " (" + std::to_string(sent) + " sent by me, " +
                                  std::to_string(messageCount - sent) + " received)"},
                             {"By service", platform::joined(byService, ", ")},
                             {"Edited / unsent", std::to_string(edited) + " / " + std::to_string(unsent)},
                             {"Attachments", attachmentSummary() + "; " + plural(images, "image")},
                             {"Calls", callsScopeText()}},
                            {}));
    return rows;
}

// Lists every attachment of the selection, including those that are withheld or have no exported
// file; their cells then say why the details are missing.
std::vector<Row> DocumentBuilder::attachmentHashRows() {
    const auto& messages = m_input.selection.messages;
    const std::int64_t pairs = attachmentCount(messages);
    std::vector<Row> rows = verificationHeading("Attachments (" + std::to_string(pairs) + ")");
    if (pairs == 0) {
        appendRows(rows, paragraphRows("No attachments in the selection.", m_fonts.small, Ink::black));
        return rows;
    }
    const auto cols = columns({0.06, 0.22, 0.27, 0.11, 0.34});
    const CellStyle header = [this](const std::string& text) { return headerCellText(text); };
    rows.push_back(tableRow(
        cells({"#", "Message time", "File name", "Size", "SHA-256"}, cols, header), Ink::lightGrey, true));
    std::vector<std::vector<Cell>> table;
    table.reserve(static_cast<std::size_t>(pairs));
    // Runs on across messages instead of starting again at each one. If the first message has 3
    // attachments and the second has 2, the second one's rows are 4 and 5.
    std::int64_t number = 0;
    for (const Message& message : messages) {
        const Redaction* redaction = RedactionResolution::find(m_redactions, message.id);
        // The decision is made per message, so it covers all of that message's attachments. The
        // pointer is tested first because a message may have no redaction.
        const bool withheld = redaction && redaction->redactAttachments;
        for (const Attachment& attachment : message.attachments) {
            ++number;
            // A withheld attachment keeps its number and message time, so the count stays
            // complete, but its name, size and hash are each replaced. A change to the columns
            // must keep that replacement for anything that describes the file.
            table.push_back(
                {verificationCell(std::to_string(number), cols[0], m_fonts.small),
                 verificationCell(m_fmt.timestamp.string(message.date), cols[1], m_fonts.small),
                 attachmentNameCell(attachment, withheld, cols[2]),
                 verificationCell(withheld ? "-" : attachmentSizeText(attachment), cols[3], m_fonts.small),
                 attachmentHashCell(attachment, withheld, cols[4])});
        }
    }
    appendRows(rows, tableRows(table));
    return rows;
}

DocumentBuilder::Cell DocumentBuilder::attachmentNameCell(const Attachment& attachment, bool withheld,
                                                          const std::pair<double, double>& column) const {
    if (!withheld)
        return verificationCell(attachmentDisplayName(attachment), column, m_fonts.small, BreakMode::cluster);
    // Built by hand because verificationCell sets its text in plain black, while this cell needs
    // the styling of redactedText.
    return Cell{std::make_shared<const AttributedText>(redactedText("[Redacted]", m_fonts.small)),
                column.first,
                column.second,
                BreakMode::cluster};
}

// The order of the tests matters. Redaction is checked first, so a withheld attachment gives the
// same text whether or not its file could be read; then comes a missing file, and only then the
// hash.
DocumentBuilder::Cell DocumentBuilder::attachmentHashCell(const Attachment& attachment, bool withheld,
                                                          const std::pair<double, double>& column) const {
    if (withheld)
        return verificationCell("Not exported (redacted)", column, m_fonts.small, BreakMode::cluster);
    if (!hasExportFile(attachment)) {
        // Tells a file that could not be read apart from one that the source does not have, so the
        // reader knows which of the two explains the missing hash.
        return verificationCell(
            isUnreadable(attachment) ? "Could not be read from source" : "Not available in source",
            column,
            m_fonts.small,
            BreakMode::cluster);
    }
    // Hashes are looked up by attachment id. An exported file without an entry is reported as "Not
    // computed" rather than left blank.
    const auto found = m_input.attachments.hashes.find(attachment.id);
    return verificationCell(found == m_input.attachments.hashes.end() ? "Not computed" : found->second,
                            column,
                            m_fonts.mono,
                            BreakMode::cluster);
}
}  // namespace pelliton
