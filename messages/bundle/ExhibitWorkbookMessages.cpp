/*
 * Builds the rows of the Messages sheet by merging messages and group events into one time-ordered
 * list and turning each entry into 19 cells on request. messageSheetEntries stores positions
 * rather than records, and messageRow follows a position into the context's vectors, so entries,
 * messages, events and GUID index have to be built from the same unchanged lists. Pages, stamps,
 * redactions and attachment names are looked up by ID in MessageRowContext, which the row code
 * only reads. Message text passes through redactedText or RedactionResolution::blanked on its way
 * to a cell.
 */
#include "messages/bundle/ExhibitWorkbook.h"

#include "messages/bundle/ExportSources.h"
#include "messages/bundle/RedactionResolution.h"
#include "messages/render/DocumentBuilder.h"
#include "messages/render/RenderText.h"
#include "platform/Joined.h"
#include "platform/Unicode.h"

namespace pelliton::ExhibitWorkbook {
namespace {
constexpr std::size_t replyTargetCharacters = 120;

// The owner's handle comes from the record when usableOwnerHandle gives one, otherwise from the
// context, and is empty when neither has it. Other participants go through handleText, which also
// empties a handle that shows nothing.
std::string handleCell(const Participant& participant, bool fromMe, const MessageRowContext& context) {
    if (!fromMe) return handleText(participant.handle, context.terms);
    return context.terms.scrub(
        usableOwnerHandle(participant.handle).value_or(context.ownerHandle.value_or("")));
}

std::string sourceName(SourceKind kind) {
    switch (kind) {
        case SourceKind::iPhoneBackup: return "iPhone backup";
        case SourceKind::macMessages: return "Mac Messages";
    }
    return {};
}

workbook::XLSXCell pageCell(const MessageRowContext& context, const std::string& id) {
    const auto found = context.messagePages.find(id);
    return found == context.messagePages.end()
               ? workbook::XLSXCell::empty()
               : workbook::XLSXCell::number(static_cast<double>(found->second));
}

workbook::XLSXCell batesCell(const MessageRowContext& context, const std::string& id) {
    const auto found = context.messageBates.find(id);
    return found == context.messageBates.end() ? workbook::XLSXCell::empty()
                                               : workbook::XLSXCell::text(found->second);
}

// Finds the quoted message through guidIndex and describes it as "sender, date (stamp): text",
// without the brackets when there is no stamp. A message that is no reply gives an empty cell,
// unlike a reply whose target is not in the index.
std::string replyTo(const Message& message, const MessageRowContext& context) {
    if (!message.replyToGUID || message.replyToGUID->empty()) return {};
    const auto found = context.guidIndex.find(*message.replyToGUID);
    if (found == context.guidIndex.end()) return "A message not included in this export";
    const Message& target = context.messages.at(static_cast<std::size_t>(found->second));
    // The target's own redaction applies here, not that of the replying message, or the quotation
    // would reveal what the target's row hides. It runs before the cut because its spans belong to
    // the whole text.
    std::string text =
        redactedText(displayText(target), RedactionResolution::find(context.redactions, target.id));
    // Exactly 120 characters stay whole; 121 or more are cut to 120 and gain the ellipsis on top.
    if (platform::Unicode::characterCount(text) > replyTargetCharacters) {
        text = platform::Unicode::characterPrefix(text, replyTargetCharacters) + "…";
    }
    if (text.empty()) text = "(attachment)";
    std::string cell = senderLabel(target.sender, target.isFromMe, context.terms) + ", " +
                       context.formatter.string(target.date);
    if (const auto stamp = context.messageBates.find(target.id); stamp != context.messageBates.end()) {
        cell += " (" + stamp->second + ")";
    }
    return cell + ": " + text;
}

std::string earlierVersions(const Message& message, const Redaction* redaction,
                            const std::vector<std::string>& hidden, const MessageRowContext& context) {
    if (!(message.isUnsent || message.isEdited) || message.previousVersions.empty()) return {};
    // A text redaction without ranges covers the whole message, so one replacement stands for all
    // versions. Blanking by substring would not be enough, since an older wording can differ from
    // the text now shown.
    if (redaction && redaction->redactText && redaction->ranges().empty()) {
        return std::string(ExportScrubber::replacement);
    }
    std::vector<std::string> lines;
    for (const MessageVersion& version : message.previousVersions) {
        lines.push_back((version.date ? context.formatter.string(*version.date) : "time not recorded") +
                        ": " + RedactionResolution::blanked(version.text, hidden, context.terms));
    }
    return platform::joined(lines, "\n");
}

// The ending depends on what survives of the unsent message: recovered text, earlier versions,
// nothing, or a text still in the record. Recovered text is tested first because it also comes
// with an empty text and would otherwise be reported as unavailable.
std::string unsentAt(const Message& message, const MessageRowContext& context) {
    if (!message.isUnsent) return {};
    std::string text =
        message.dateUnsent ? context.formatter.string(*message.dateUnsent) : "Yes (time not recorded)";
    if (message.recoveredText && !message.recoveredText->empty() && message.text.empty()) {
        return text + "; text above is still stored in " + sourceNamesText(message.recoveredTextSources);
    }
    if (message.text.empty()) {
        return text +
               (message.previousVersions.empty()
                    ? "; original text not available"
                    : "; earlier versions recorded before it was unsent are in the Earlier versions column");
    }
    return text + "; text above is still stored in the source";
}

workbook::XLSXSheet::Row messageCells(const Message& message, const MessageRowContext& context) {
    const Redaction* redaction = RedactionResolution::find(context.redactions, message.id);
    const bool fromMe = message.isFromMe || message.sender.isMe;
    const std::string shown = displayText(message);
    // Collected once from the text as displayed, then used for reactions and earlier versions,
    // which may repeat the hidden words.
    const std::vector<std::string> hidden = RedactionResolution::redactedSubstrings(redaction, shown);
    const RedactionTerms& terms = context.terms;

    std::string text;
    if (message.text.empty() && message.bodyUndecodable && !message.isUnsent) {
        text = "[Message text could not be decoded from the source database]";
    } else {
        text = redactedText(shown, redaction);
    }

    std::string attachments;
    // One replacement stands for the whole list, so neither the names nor their number show.
    if (redaction && redaction->redactAttachments && !message.attachments.empty()) {
        attachments = ExportScrubber::replacement;
    } else {
        std::vector<std::string> names;
        for (const Attachment& attachment : message.attachments) {
            const auto found = context.attachmentNames.find(attachment.id);
            names.push_back(found != context.attachmentNames.end() ? found->second
                                                                   : terms.scrub(attachment.filename));
        }
        attachments = platform::joined(names, "; ");
    }

    std::string editedAt;
    // Unsending takes precedence: a message both edited and unsent leaves this cell empty and is
    // dated by unsentAt.
    if (!message.isUnsent && message.isEdited) {
        editedAt =
            message.dateEdited ? context.formatter.string(*message.dateEdited) : "Yes (time not recorded)";
    }

    std::vector<std::string> reactions;
    for (const std::string& reaction : message.reactions)
        reactions.push_back(RedactionResolution::blanked(reaction, hidden, terms));

    std::vector<std::string> sourceNames;
    // The map can list several sources for one message, giving "iPhone backup, Mac Messages";
    // without an entry the message's own source is used.
    if (const auto found = context.sources.find(message.id); found != context.sources.end()) {
        for (const SourceKind kind : found->second) sourceNames.push_back(sourceName(kind));
    } else {
        sourceNames.push_back(sourceName(message.source));
    }
    std::string sourcesCell = platform::joined(sourceNames, ", ");
    if (context.damagedIDs.contains(message.id)) sourcesCell += " (damaged record)";

    std::string excerpt;
    // Without a picked set the cell stays blank; with one, even an empty one, a message outside it
    // reads "Context".
    if (context.pickedIDs) excerpt = context.pickedIDs->contains(message.id) ? "Picked" : "Context";

    // This order has to agree with messageColumns() and eventCells. The offset is worked out for
    // the message's own date because daylight saving changes it: Europe/Berlin has +01:00 in
    // January and +02:00 in July.
    return {
        workbook::XLSXCell::date(message.date),
        workbook::XLSXCell::time(message.date),
        workbook::XLSXCell::text(utcOffsetLabel(context.zone, message.date)),
        workbook::XLSXCell::text(senderLabel(message.sender, fromMe, terms)),
        workbook::XLSXCell::text(handleCell(message.sender, fromMe, context)),
        workbook::XLSXCell::text(fromMe ? "Sent" : "Received"),
        workbook::XLSXCell::text(serviceName(message.service)),
        workbook::XLSXCell::text(text),
        workbook::XLSXCell::text(attachments),
        workbook::XLSXCell::text(replyTo(message, context)),
        workbook::XLSXCell::text(editedAt),
        workbook::XLSXCell::text(earlierVersions(message, redaction, hidden, context)),
        workbook::XLSXCell::text(unsentAt(message, context)),
        workbook::XLSXCell::text(platform::joined(reactions, "; ")),
        workbook::XLSXCell::text(sourcesCell),
        workbook::XLSXCell::text(excerpt),
        pageCell(context, message.id),
        batesCell(context, message.id),
        workbook::XLSXCell::text("Message"),
    };
}

workbook::XLSXSheet::Row eventCells(const ConversationEvent& event, const MessageRowContext& context) {
    std::string sender;
    std::string handle;
    if (event.actor) {
        sender = senderLabel(*event.actor, event.actor->isMe, context.terms);
        handle = handleCell(*event.actor, event.actor->isMe, context);
    }
    workbook::XLSXSheet::Row row{
        workbook::XLSXCell::date(event.date),
        workbook::XLSXCell::time(event.date),
        workbook::XLSXCell::text(utcOffsetLabel(context.zone, event.date)),
        workbook::XLSXCell::text(sender),
        workbook::XLSXCell::text(handle),
        workbook::XLSXCell::text("Event"),
        workbook::XLSXCell::empty(),
        workbook::XLSXCell::text(context.terms.scrub(event.description())),
    };
    // Columns are counted from 1. Eight cells are already there, six empty ones follow for details
    // that only messages have, and the five pushed below complete the 19, with source, page and
    // stamp in the same columns as in messageCells.
    for (int column = 9; column <= 14; ++column) row.push_back(workbook::XLSXCell::empty());
    row.push_back(workbook::XLSXCell::text(sourceName(event.source)));
    row.push_back(workbook::XLSXCell::empty());
    row.push_back(pageCell(context, event.id));
    row.push_back(batesCell(context, event.id));
    row.push_back(workbook::XLSXCell::text("Group event"));
    return row;
}
}  // namespace

// A linear merge that expects both lists to be sorted by date already. The comparison is strict,
// so messages at 10 and 20 with events at 10 and 15 give message 10, event 10, event 15, message
// 20.
std::vector<MessageSheetEntry> messageSheetEntries(const std::vector<Message>& messages,
                                                   const std::vector<ConversationEvent>& events) {
    std::vector<MessageSheetEntry> entries;
    entries.reserve(messages.size() + events.size());
    std::size_t next = 0;
    for (std::size_t index = 0; index < messages.size(); ++index) {
        while (next < events.size() && events[next].date < messages[index].date) {
            entries.push_back({true, static_cast<std::int64_t>(next++)});
        }
        entries.push_back({false, static_cast<std::int64_t>(index)});
    }
    for (; next < events.size(); ++next) entries.push_back({true, static_cast<std::int64_t>(next)});
    return entries;
}

std::map<std::string, std::int64_t> guidIndex(const std::vector<Message>& messages) {
    std::map<std::string, std::int64_t> index;
    for (std::size_t position = 0; position < messages.size(); ++position) {
        // try_emplace leaves an existing key alone, so of two messages with one GUID at positions
        // 3 and 7 the index keeps 3. Messages without a GUID are skipped.
        if (messages[position].guid)
            index.try_emplace(*messages[position].guid, static_cast<std::int64_t>(position));
    }
    return index;
}

workbook::XLSXSheet::Row messageRow(std::int64_t position, const MessageRowContext& context) {
    const MessageSheetEntry& entry = context.entries.at(static_cast<std::size_t>(position));
    if (entry.isEvent) return eventCells(context.events.at(static_cast<std::size_t>(entry.index)), context);
    return messageCells(context.messages.at(static_cast<std::size_t>(entry.index)), context);
}
}  // namespace pelliton::ExhibitWorkbook
