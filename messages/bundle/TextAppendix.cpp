/*
 * Writes a conversation as plain text: a header, then the messages with group events and omission
 * markers between them. `write` gathers everything derived from the sources in a `Writer`, whose
 * methods append to one string, `out`, in reading order, so the order of calls is the order of the
 * text. Redactions are re-anchored before anything is written, and names, titles and event texts
 * pass through the export's terms. `clean` reduces line breaks to "\n" and drops control
 * characters; `singleLine` and `indented` build on it to keep the layout of one-line entries and
 * indented bodies.
 */
#include "messages/bundle/TextAppendix.h"

#include <set>
#include <vector>

#include "messages/bundle/AttachmentNaming.h"
#include "messages/bundle/ExhibitWorkbook.h"
#include "messages/bundle/ExportRedaction.h"
#include "messages/bundle/ExportSources.h"
#include "messages/bundle/RedactionResolution.h"
#include "messages/library/LibraryText.h"
#include "messages/render/DocumentBuilder.h"
#include "messages/render/RenderText.h"
#include "platform/Filled.h"
#include "platform/Unicode.h"

namespace pelliton::TextAppendix {
namespace {
constexpr std::string_view undecodable = "[Message text could not be decoded from the source database]";

// Holds references to the arguments of `write`, so it must not outlive that call. `redactions`,
// `names` and `owner` are its own derived copies.
struct Writer {
    const ExportSelection& selection;
    const ExhibitOptions& options;
    const std::map<std::string, std::int64_t>& messagePages;
    const std::map<std::string, std::string>& messageBates;
    const ExportDocumentInfo& info;
    WholeSecondDateFormatter formatter;
    std::map<std::string, Redaction> redactions;
    std::map<std::string, std::string> names;
    std::optional<std::string> owner;
    std::set<std::string> picked;
    std::string out;

    std::string stamp(Date date) const { return formatter.string(date); }
    std::string scrub(std::string_view text) const { return info.terms.scrub(text); }

    // Either part may be missing without the other. Page 12 and the label "X-7" give ", PDF page
    // 12, X-7" on the line already begun.
    void pageAndStamp(const std::string& id) {
        if (const auto page = messagePages.find(id); page != messagePages.end()) {
            out += ", PDF page " + std::to_string(page->second);
        }
        if (const auto label = messageBates.find(id); label != messageBates.end())
            out += ", " + label->second;
    }

    void header(std::int64_t messageCount) {
        std::vector<std::string> titleParts;
        if (options.exhibitLabel && !options.exhibitLabel->empty())
            titleParts.push_back(*options.exhibitLabel);
        if (std::string title = scrub(selection.conversation.title); !title.empty())
            titleParts.push_back(title);
        std::string title;
        // The separator goes in only once something precedes it: "A" and "Team" give "A: Team", a
        // single part stands alone, and with no part the line ends after its caption.
        for (const std::string& part : titleParts) title += (title.empty() ? "" : ": ") + part;
        out += "Messages as text: " + singleLine(title) + "\n";
        out += singleLine(info.scope.scopeDescription(messageCount)) + "\n";
        if (const auto handles = ownerHandles(info.sources, selection.messages); !handles.empty()) {
            std::string line = "Me (owner of the sources): ";
            for (std::size_t index = 0; index < handles.size(); ++index) {
                line += (index > 0 ? ", " : "") + singleLine(scrub(handles[index]));
            }
            out += line + "\n";
        }
        out += "Exported " + stamp(exportDate) + " with " + info.version.softwareDescription() +
               ". Times are in " + options.timeZone.identifier() + ".\n";
        if (const auto notes = normalizedSourceNotes(info.scope.sourceNotes); !notes.empty()) {
            out += "Source notes:\n";
            for (const std::string& note : notes) out += "- " + singleLine(note) + "\n";
        }
        out += std::string(LibraryText::textCopyPurpose) + "\n";
        // The indent's width is taken from `indent` itself, so the explained layout follows the
        // constant when it changes.
        out += platform::filled(LibraryText::textCopyLayout, {std::to_string(indent.size())}) + "\n";
    }

    void event(std::size_t index) {
        const ConversationEvent& item = selection.conversation.events[index];
        // The history note is written once, ahead of the first event, which relies on `write`
        // passing the indexes upward from 0.
        if (index == 0 && info.scope.historyEventCount > 0)
            out += "\n" + info.scope.groupHistoryNote() + ":\n";
        out += "\n[" + stamp(item.date) + "] Group event: " + singleLine(scrub(item.description()));
        pageAndStamp(item.id);
        out += "\n";
    }

    // The owner is shown as "Me" with the handle of this message, else the primary handle of the
    // sources, else no handle. Others get the display name with the handle in brackets, or
    // `shownName` alone when there is no display name to show.
    std::string senderLabel(const Message& message) const {
        if (message.isFromMe || message.sender.isMe) {
            std::optional<std::string> handle = usableOwnerHandle(message.sender.handle);
            if (!handle) handle = owner;
            return handle ? "Me (" + scrub(*handle) + ")" : "Me";
        }
        const Participant& sender = message.sender;
        if (sender.hasShownDisplayName())
            return scrub(*sender.displayName) + " (" + scrub(sender.handle) + ")";
        return scrub(sender.shownName());
    }

    // Unsent is tested first, so a message both edited and unsent gets only the unsent note. That
    // note opens a bracket which each of the four branches must close, along with the line.
    void status(const Message& message) {
        if (message.isUnsent) {
            out += "  (Unsent by the sender at " +
                   (message.dateUnsent ? stamp(*message.dateUnsent) : "(time not recorded)");
            // The branches follow the choice made by `displayText`: recovered text counts only
            // when `text` is empty. The last two cover a message with neither, told apart by
            // whether earlier versions can be listed.
            if (message.text.empty() && message.recoveredText && !message.recoveredText->empty()) {
                out += "; the text below is still stored in " +
                       sourceNamesText(message.recoveredTextSources) + ")\n";
            } else if (!message.text.empty()) {
                out += "; the text below is still stored in the source)\n";
            } else if (message.previousVersions.empty()) {
                out += "; the original text is not available in the sources)\n";
            } else {
                out += "; earlier versions recorded before it was unsent are listed below)\n";
            }
        } else if (message.isEdited) {
            out += "  (Edited at " +
                   (message.dateEdited ? stamp(*message.dateEdited) : "(time not recorded)") +
                   "; the latest version is shown)\n";
        }
    }

    void message(const Message& item) {
        out += "\n[" + stamp(item.date) + "] " + singleLine(senderLabel(item)) + ", " +
               ExhibitWorkbook::serviceName(item.service);
        pageAndStamp(item.id);
        if (picked.contains(item.id)) out += ", Selected";
        out += "\n";

        const Redaction* redaction = RedactionResolution::find(redactions, item.id);
        const std::string shown = displayText(item);
        // The pieces are cut from `shown` because the redaction's ranges are offsets into that
        // text; they are then hidden in earlier versions and reactions too.
        const std::vector<std::string> hidden = RedactionResolution::redactedSubstrings(redaction, shown);
        std::string body = ExhibitWorkbook::redactedText(shown, redaction);
        // An unsent message is left out because `status` already says what became of its text.
        if (item.text.empty() && item.bodyUndecodable && !item.isUnsent) body = undecodable;
        // With the whole text hidden, the hidden piece is the current text, which need not occur
        // in an earlier version that reads differently. Earlier versions are therefore replaced
        // outright below.
        const bool wholeTextRedacted = redaction && redaction->redactText && redaction->ranges().empty();

        if (selection.damagedMessageIDs.contains(item.id))
            out += "  (" + std::string(RenderText::damagedRecord) + ")\n";
        if (item.isUnsent || item.isEdited) status(item);
        // The test matters, since `indented` turns an empty string into a line holding just the
        // indent.
        if (!body.empty()) out += indented(body);
        if (item.isUnsent || item.isEdited) {
            for (const MessageVersion& version : item.previousVersions) {
                const std::string time = version.date ? stamp(*version.date) : "time not recorded";
                const std::string text = wholeTextRedacted
                                             ? std::string(ExportScrubber::replacement)
                                             : RedactionResolution::blanked(version.text, hidden, info.terms);
                out += indented("Earlier version (" + time + "): " + text);
            }
        }
        if (!item.attachments.empty()) {
            std::string list;
            // One replacement stands for the entire list, so neither the names nor the number of
            // attachments show.
            if (redaction && redaction->redactAttachments) {
                list = ExportScrubber::replacement;
            } else {
                for (std::size_t index = 0; index < item.attachments.size(); ++index) {
                    const Attachment& attachment = item.attachments[index];
                    // The name used in the export comes first; an attachment without one shows its
                    // own file name, scrubbed of the terms.
                    const auto name = names.find(attachment.id);
                    list += (index > 0 ? "; " : "") +
                            (name != names.end() ? name->second : scrub(attachment.filename));
                }
            }
            out += "  Attachments: " + singleLine(list) + "\n";
        }
        if (!item.reactions.empty()) {
            std::string joined;
            for (std::size_t index = 0; index < item.reactions.size(); ++index) {
                joined += (index > 0 ? "; " : "") +
                          RedactionResolution::blanked(item.reactions[index], hidden, info.terms);
            }
            out += "  Reactions: " + singleLine(joined) + "\n";
        }
    }

    // Declared last, so it also has to come last in the initializer in `write`.
    Date exportDate = 0;
};

// Counts are keyed by the id of the message that follows the gap, and by "#end" for a gap after
// the last message. A missing key means nothing was omitted.
std::int64_t omittedCount(const ExportDocumentInfo& info, const std::string& key) {
    const auto found = info.omittedBefore.find(key);
    return found == info.omittedBefore.end() ? 0 : found->second;
}
}  // namespace

std::string write(const ExportSelection& selection, const ExhibitOptions& options,
                  const std::map<std::string, Redaction>& redactions,
                  const std::map<std::string, std::int64_t>& messagePages,
                  const std::map<std::string, std::string>& messageBates, const ExportDocumentInfo& info,
                  Date exportDate) {
    // 1. The formatter, the re-anchored redactions, the attachment names, the owner, the picks.
    Writer writer{.selection = selection,
                  .options = options,
                  .messagePages = messagePages,
                  .messageBates = messageBates,
                  .info = info,
                  .formatter = ExhibitWorkbook::dateTimeFormatter(options.timeZone),
                  .redactions = ExportRedaction::reanchored(redactions, selection.messages),
                  .names = {},
                  .owner = primaryOwnerHandle(info.sources, selection.messages),
                  .picked = info.scope.excerpt ? info.scope.excerpt->pickedIDs : std::set<std::string>{},
                  .out = {},
                  .exportDate = exportDate};
    // Filled in only now because the naming takes the re-anchored redactions, which `writer`
    // already holds.
    writer.names = AttachmentNaming::exportName(selection.messages, writer.redactions, info.terms);

    // 2. The header, then messages with the events and gaps between them, then the rest.
    writer.header(static_cast<std::int64_t>(selection.messages.size()));
    const std::vector<ConversationEvent>& events = selection.conversation.events;
    // `next` runs through the events once, as in a merge, so both lists are expected in date
    // order. Only events strictly earlier than a message go before it: an event at 10:00 follows a
    // message at 10:00. Events later than the last message are written after the loop.
    std::size_t next = 0;
    for (const Message& message : selection.messages) {
        if (const std::int64_t count = omittedCount(info, message.id); count >= 1)
            writer.out += omittedMarker(count);
        while (next < events.size() && events[next].date < message.date) writer.event(next++);
        writer.message(message);
    }
    while (next < events.size()) writer.event(next++);
    if (const std::int64_t count = omittedCount(info, "#end"); count >= 1) writer.out += omittedMarker(count);
    // The move is needed because a member of a local object is otherwise copied on return.
    return std::move(writer.out);
}

std::string clean(std::string_view text) {
    std::string result;
    result.reserve(text.size());
    bool afterCR = false;
    for (const char32_t scalar : platform::Unicode::decode(text)) {
        // The flag lasts for one scalar, so "\r\n" gives one line break while "\r\r" and "\n\r"
        // give two.
        const bool wasCR = afterCR;
        afterCR = false;
        if (scalar == U'\r') {
            result += '\n';
            afterCR = true;
        } else if (scalar == U'\n') {
            if (!wasCR) result += '\n';
        } else if (scalar == U'\t') {
            result += '\t';
        } else if (scalar == 0x85 || scalar == 0x2028 || scalar == 0x2029) {
            // This test has to precede the control range below, which contains 0x85 and would drop
            // it instead of breaking the line.
            result += '\n';
        } else if (scalar < 0x20 || (scalar >= 0x7F && scalar <= 0x9F)) {
            continue;
        } else {
            platform::Unicode::encode(scalar, result);
        }
    }
    return result;
}

std::string singleLine(std::string_view text) {
    std::string result = clean(text);
    // Working on bytes is enough, as in UTF-8 the tab and newline bytes never occur inside a
    // longer sequence. Breaks become spaces one for one, so "a\n\nb" keeps two spaces.
    for (char& c : result) {
        if (c == '\t' || c == '\n') c = ' ';
    }
    return result;
}

// Each line gets the indent, empty ones included, and the result ends in a newline. "a\nb" gives
// two lines, and "a\n" also gives two, the second with the indent alone.
std::string indented(std::string_view text) {
    const std::string cleaned = clean(text);
    std::string result;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = cleaned.find('\n', start);
        result += std::string(indent) +
                  cleaned.substr(start, end == std::string::npos ? std::string::npos : end - start) + "\n";
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return result;
}

// The singular is used for exactly 1. `write` calls this only for counts of at least 1, so no
// marker for 0 reaches the text.
std::string omittedMarker(std::int64_t count) {
    return "\n[... " + std::to_string(count) + (count == 1 ? " message" : " messages") +
           " omitted from this excerpt ...]\n";
}
}  // namespace pelliton::TextAppendix
