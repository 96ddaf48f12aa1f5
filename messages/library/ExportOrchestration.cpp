/*
 * Decides what one export contains, runs it and sums it up for the user. `perform` maps the
 * identifiers and stored redactions of a request onto the merged messages, picks the messages,
 * then derives from that choice the term redactions, calls, group events, names and counts. The
 * result goes into one bundle request and one renderer, so the PDF and the other outputs report
 * the same scope. The bundle step receives the PDF step as a callback, and the render result comes
 * back through a slot that `perform` owns and the summary reads. Cancellation is checked at the
 * start, during the term scan and again when writing fails.
 */
#include "messages/library/ExportOrchestration.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "messages/bundle/AttachmentTextRedaction.h"
#include "messages/bundle/Excerpt.h"
#include "messages/bundle/ExportDocumentInfo.h"
#include "messages/bundle/ExportHasher.h"
#include "messages/bundle/ExportRedaction.h"
#include "messages/bundle/ExportScope.h"
#include "messages/bundle/GraphemeRanges.h"
#include "messages/bundle/RedactionTerms.h"
#include "messages/library/LibraryError.h"
#include "messages/library/LibraryText.h"
#include "messages/records/HalfOpenRange.h"
#include "messages/records/RankedHandleIndex.h"
#include "messages/records/RecordTexts.h"
#include "messages/render/OmittedRuns.h"
#include "messages/sources/HandleIdentity.h"
#include "platform/Cancellation.h"
#include "platform/Filled.h"
#include "platform/Unicode.h"

namespace pelliton::ExportOrchestration {
namespace {
/// Term redactions look at the cancellation flag (and its lock) only this often.
constexpr std::size_t termScanCheckInterval = 500;
/// Group events before the first exported message that the exhibit shows.
constexpr std::size_t historyEventLimit = 20;

// A given flag alone decides; the stop state of the running task is asked only when the pointer is
// null.
bool isCancelled(const std::shared_ptr<workbook::ExportCancellation>& cancellation) {
    return cancellation ? cancellation->isCancelled() : platform::isCancelled();
}

bool isCancelled(const ExportEnvironment& environment) { return isCancelled(environment.cancellation); }

void checkCancellation(const ExportEnvironment& environment) {
    if (isCancelled(environment)) throw platform::Cancelled();
}

/// Every name the sources read give a person of the exhibit: the conversation's people, its
/// events' and the messages' senders and reactions; the first met for a handle (any written form of
/// it) is kept.
RankedHandleIndex<std::string> namesRead(const Conversation& conversation,
                                         const std::vector<Message>& messages) {
    // The order of the loops below sets the precedence, because the first name recorded for a
    // handle stays: the conversation's people come before its events, and those before senders and
    // reactions.
    RankedHandleIndex<std::string> names;
    const auto take = [&names](const Participant& person) {
        if (!person.isMe && person.hasShownDisplayName()) names.record(person.handle, *person.displayName);
    };
    for (const Participant& person : conversation.participants) take(person);
    for (const ConversationEvent& event : conversation.events) {
        if (event.actor) take(*event.actor);
        if (event.target) take(*event.target);
    }
    for (const Message& message : messages) {
        if (!message.isFromMe) take(message.sender);
        for (const ReactionEvent& reaction : message.reactionEvents) {
            // The placeholder for an unknown person is not recorded: being first, it would keep
            // out a real name met later for the same handle.
            if (!reaction.isFromMe && reaction.actorName && !RecordTexts::isBlank(*reaction.actorName) &&
                *reaction.actorName != RecordTexts::unknownPerson) {
                names.record(reaction.actorHandle, *reaction.actorName);
            }
        }
    }
    return names;
}

// Fills a gap only: a name that is already shown stays even when `names` holds another one for the
// handle, and a handle without an entry leaves the person as it was.
void giveName(Participant& person, const RankedHandleIndex<std::string>& names) {
    if (person.isMe || person.hasShownDisplayName()) return;
    if (auto name = names.lookUp(person.handle)) person.displayName = std::move(name);
}

/// Within one exhibit a handle shows the name any source read gives it: a person a phone alone
/// held (no address book) is named as the computer's address book names the same handle.
void nameEveryone(ExportSelection& selection, const RankedHandleIndex<std::string>& names) {
    for (Participant& person : selection.conversation.participants) giveName(person, names);
    for (ConversationEvent& event : selection.conversation.events) {
        if (event.actor) giveName(*event.actor, names);
        if (event.target) giveName(*event.target, names);
    }
    for (Message& message : selection.messages) {
        if (!message.isFromMe) giveName(message.sender, names);
        bool named = false;
        for (ReactionEvent& reaction : message.reactionEvents) {
            if (reaction.isFromMe || (reaction.actorName && !RecordTexts::isBlank(*reaction.actorName)))
                continue;
            if (auto name = names.lookUp(reaction.actorHandle)) {
                reaction.actorName = std::move(name);
                named = true;
            }
        }
        // The reaction texts are derived from the events and would still lack the new name, so
        // they are built again. A message in which no reaction gained a name keeps the texts it
        // came with.
        if (named) message.reactions = ReactionEvent::reactionTexts(message.reactionEvents);
    }
    for (Call& call : selection.calls) giveName(call.participant, names);
}

/// Canonically equivalent identifiers are one key.
std::string idKey(std::string_view identifier) { return platform::Unicode::nfc(identifier); }

/// Every identifier a request may name (id, evidence ID, merged IDs, aliases) to the merged
/// message's id. A message's own id always wins; otherwise the first claim wins.
class IDMap {
public:
    explicit IDMap(const MergedMessages& merged) {
        for (const Message& message : merged.messages) {
            // Assigning replaces a claim that an earlier message made on this id. If message A
            // lists B among its merged IDs and B is also a message, the key B first leads to A and
            // is then corrected when the loop reaches B; in the other order A's `try_emplace` does
            // nothing.
            m_ids.insert_or_assign(idKey(message.id), message.id);
            m_ids.try_emplace(idKey(message.evidenceID), message.id);
            for (const std::string& mergedID : message.mergedIDs)
                m_ids.try_emplace(idKey(mergedID), message.id);
        }
        // Aliases come last, so they fill only keys that no message has claimed. The id an alias
        // leads to is not checked against the messages, which is why callers look it up again.
        for (const auto& [alias, keptID] : merged.aliases) m_ids.try_emplace(idKey(alias), keptID);
    }

    // Null for an identifier nobody claimed. The pointer refers into the map, which does not
    // change after construction, so it stays valid as long as this object does.
    [[nodiscard]] const std::string* find(std::string_view identifier) const {
        const auto found = m_ids.find(idKey(identifier));
        return found == m_ids.end() ? nullptr : &found->second;
    }

private:
    std::unordered_map<std::string, std::string> m_ids;
};

/// The stored redactions moved onto the merged messages and their current texts; the ids of
/// messages whose redaction had to be widened.
struct StoredRedactions {
    std::vector<Redaction> redactions;
    std::unordered_set<std::string> widened;
};

// Moves each stored redaction to the id of the merged message it now belongs to and fits it to
// that message's text. A redaction whose identifier is unknown is left out.
StoredRedactions placeStoredRedactions(const std::vector<Redaction>& requested, const IDMap& ids,
                                       const std::unordered_map<std::string, const Message*>& messagesByID) {
    StoredRedactions placed;
    for (const Redaction& stored : requested) {
        const std::string* mappedID = ids.find(stored.messageID);
        if (mappedID == nullptr) continue;
        Redaction moved = stored;
        moved.messageID = *mappedID;
        const auto message = messagesByID.find(*mappedID);
        // An alias can lead to an id without a message. There is no text to anchor to then, so the
        // redaction goes on with only its id changed, and `perform` drops it later with those of
        // messages not exported.
        if (message == messagesByID.end()) {
            placed.redactions.push_back(std::move(moved));
            continue;
        }
        auto [anchored, widened] = ExportRedaction::reanchor(moved, *message->second);
        // A set of ids, so two widened redactions on one message count as one message in the
        // scope.
        if (widened) placed.widened.insert(*mappedID);
        placed.redactions.push_back(std::move(anchored));
    }
    return placed;
}

/// The messages that go into the exhibit, with what an excerpt left out.
struct Chosen {
    std::vector<Message> messages;
    std::map<std::string, std::int64_t> omittedBefore;
    std::optional<ExportScope::ExcerptInfo> excerpt;
    /// Picked identifiers that name no message read.
    std::int64_t unmatchedPicks = 0;
};

// Without picks every merged message is taken and `excerpt` stays empty, which `callsFor` and the
// scope read as a whole export. With picks, the excerpt is built from the picked messages and the
// requested context. Throws `nothingToExport` rather than return an empty choice.
Chosen chooseMessages(const ExportRequest& request, const MergedMessages& merged, const IDMap& ids,
                      const std::unordered_map<std::string, std::size_t>& positions) {
    Chosen chosen;
    if (request.pickedMessageIDs.empty()) {
        chosen.messages = merged.messages;
    } else {
        std::unordered_set<std::string> picked;
        for (const std::string& identifier : request.pickedMessageIDs) {
            const std::string* mappedID = ids.find(identifier);
            // A pick must lead to a message that is really there, not just to a known alias.
            // Several identifiers of one message make one pick: its id, its evidence ID and one
            // unknown identifier give one picked message and `unmatchedPicks` 1.
            if (mappedID && positions.contains(*mappedID)) {
                picked.insert(*mappedID);
            } else {
                ++chosen.unmatchedPicks;
            }
        }
        const Excerpt excerpt = Excerpt::build(merged.messages, picked, request.context);
        // When no pick matched, the export stops here; falling back to all messages would export
        // far more than was asked for.
        if (excerpt.pickedIDs.empty()) throw LibraryError::nothingToExport();
        chosen.messages = excerpt.messages();
        chosen.omittedBefore = omittedBeforeMap(excerpt.segments);
        std::set<std::string> pickedIDs(excerpt.pickedIDs.begin(), excerpt.pickedIDs.end());
        // Counted before the call below, because the set is moved in the same argument list and
        // the order in which arguments are evaluated is not fixed.
        const auto pickedTotal = static_cast<std::int64_t>(pickedIDs.size());
        chosen.excerpt = ExportScope::ExcerptInfo(std::move(pickedIDs),
                                                  request.context,
                                                  static_cast<std::int64_t>(chosen.messages.size()),
                                                  static_cast<std::int64_t>(merged.messages.size()),
                                                  pickedTotal);
    }
    // `callsFor` and `chooseEvents` take the first and last message without a check and rely on
    // this one.
    if (chosen.messages.empty()) throw LibraryError::nothingToExport();
    return chosen;
}

/// With an excerpt, only the calls within the time its messages span, both ends included.
std::vector<Call> callsFor(const std::vector<Call>& calls, const Chosen& chosen) {
    // A whole export keeps calls from before the first and after the last message too.
    if (!chosen.excerpt) return calls;
    // The first and last elements stand for the time span, so the messages must be in date order.
    // For messages from 10:00 to 10:30, a call at 10:30 is kept and one at 10:31 is not.
    const Date first = chosen.messages.front().date;
    const Date last = chosen.messages.back().date;
    std::vector<Call> kept;
    std::copy_if(calls.begin(), calls.end(), std::back_inserter(kept), [&](const Call& call) {
        return call.date >= first && call.date <= last;
    });
    return kept;
}

/// The conversation as the exhibit shows it: the latest group history before the first exported
/// message, then the events that fall among the exported messages.
struct ExportedEvents {
    Conversation conversation;
    std::int64_t historyEventCount = 0;
    std::int64_t historyEventsNotShown = 0;
    std::set<std::string> leftBefore{};  // canonical handles; see `ExportSelection`
};

/// The members whose last change before the first exported message took them out of the group
/// (removed or leaving), who come back in none of the exported events and send none of the
/// exported messages: the history, not the excerpt, holds them.
std::set<std::string> membersLeftBefore(const std::vector<ConversationEvent>& history,
                                        const std::vector<ConversationEvent>& during,
                                        const std::vector<Message>& exported) {
    // The latest state of each handle, overwritten event by event, so `history` must run from
    // oldest to newest. A member added, removed and added again ends as true and is not reported.
    std::map<std::string, bool> isMember;
    const auto set = [&](const std::optional<Participant>& person, bool member) {
        // Canonical handles make the written forms of one address a single member. People without
        // a handle are skipped, since they would all share the empty key.
        if (person && !person->isMe && !person->handle.empty())
            isMember[HandleIdentity::canonical(person->handle)] = member;
    };
    for (const ConversationEvent& event : history) {
        switch (event.kind) {
            case ConversationEvent::Kind::memberAdded: set(event.target, true); break;
            case ConversationEvent::Kind::memberRemoved: set(event.target, false); break;
            // The actor is the one who leaves; the target stands in when the event names no actor.
            case ConversationEvent::Kind::memberLeft:
                set(event.actor ? event.actor : event.target, false);
                break;
            case ConversationEvent::Kind::renamed:
            case ConversationEvent::Kind::photoChanged: break;
        }
    }
    // Only additions count here. A removal among the exported events is visible in the exhibit
    // itself and does not make someone a member who left before it.
    for (const ConversationEvent& event : during) {
        if (event.kind == ConversationEvent::Kind::memberAdded) set(event.target, true);
    }
    // Whoever writes an exported message is treated as a member, even if the history's last word
    // was a removal.
    for (const Message& message : exported) {
        if (!message.isFromMe) set(message.sender, true);
    }
    std::set<std::string> left;
    for (const auto& [handle, member] : isMember) {
        if (!member) left.insert(handle);
    }
    return left;
}

// Sorts the group events around the exported messages: the latest few from before the first
// message, then those that fall between messages exported side by side. `exported` must not be
// empty and must come from `all`, whose dates must ascend. `positions` gives the index of each id
// in `all`.
ExportedEvents chooseEvents(const Conversation& conversation, const std::vector<Message>& all,
                            const std::vector<Message>& exported,
                            const std::unordered_map<std::string, std::size_t>& positions) {
    ExportedEvents result{.conversation = conversation};
    // The exhibit gets its history through `events` alone. The full list is still read below from
    // `conversation`, which stays untouched.
    result.conversation.earlierEvents.clear();
    const bool everyMessage = exported.size() == all.size();
    // Nothing has to be cut, so the conversation's events stay as they are, with both history
    // counts 0 and no members reported as having left.
    if (everyMessage && conversation.earlierEvents.empty()) return result;

    const Message& first = exported.front();
    const Message& last = exported.back();
    const auto positionOf = [&](const std::string& id) -> std::optional<std::size_t> {
        const auto found = positions.find(id);
        return found == positions.end() ? std::nullopt : std::optional(found->second);
    };
    const std::optional<std::size_t> lastPosition = positionOf(last.id);
    // True when the export reaches the end of the conversation, so that events after the last
    // message belong to it as well.
    const bool lastIsFinal = lastPosition == all.size() - 1;
    // Positions p whose message and the next one (p + 1) are both exported, next to each other.
    std::unordered_set<std::size_t> adjacent;
    // If messages 1, 2 and 4 are exported, only position 1 is entered: 2 and 4 have a gap between
    // them. Writing the bound as `index + 1` avoids a subtraction that would wrap at size 0.
    for (std::size_t index = 0; index + 1 < exported.size(); ++index) {
        const auto here = positionOf(exported[index].id);
        const auto next = positionOf(exported[index + 1].id);
        if (here && next && *next == *here + 1) adjacent.insert(*here);
    }
    std::vector<Date> dates;
    dates.reserve(all.size());
    for (const Message& message : all) dates.push_back(message.date);

    // Keeps an event when the messages on both sides of it are exported. With messages 1, 2 and 4
    // of six exported, an event after message 1 is kept and one after message 2 falls into the gap
    // and is dropped. One after message 4 is kept only if it bears that message's own date, as
    // message 5 is left out.
    const auto isKept = [&](const ConversationEvent& event) {
        // Events before the first exported message are handled as history below and must not
        // appear a second time.
        if (event.date < first.date) return false;
        if (everyMessage) return true;
        // The messages dated at or before the event; an event at a message's instant follows it.
        const auto before = static_cast<std::size_t>(
            std::upper_bound(dates.begin(), dates.end(), event.date) - dates.begin());
        // Keeps the subtraction below from wrapping around to a huge position.
        if (before == 0) return false;
        const std::size_t previous = before - 1;
        if (lastPosition != previous) return adjacent.contains(previous);
        return lastIsFinal || event.date <= last.date;
    };

    std::vector<ConversationEvent> earlier = conversation.eventsBefore(first.date);
    // With 27 earlier events and a limit of 20, the last 20 are shown and 7 are reported as not
    // shown; with 5, all are shown and none is reported.
    const std::size_t shown = std::min(earlier.size(), historyEventLimit);
    std::vector<ConversationEvent> events(earlier.end() - static_cast<std::ptrdiff_t>(shown), earlier.end());
    std::vector<ConversationEvent> during;
    std::copy_if(conversation.events.begin(), conversation.events.end(), std::back_inserter(during), isKept);
    // Gets all earlier events and not just the shown ones, so a member whose removal lies beyond
    // the limit is still found.
    result.leftBefore = membersLeftBefore(earlier, during, exported);
    // The history goes first, so the events stay in order of time.
    events.insert(events.end(), during.begin(), during.end());
    result.conversation.events = std::move(events);
    result.historyEventCount = static_cast<std::int64_t>(shown);
    result.historyEventsNotShown = static_cast<std::int64_t>(earlier.size() - shown);
    return result;
}

// Counts messages, not copies: one found in two sources and one found in three each add 1. A
// message with a single source, or with no entry, adds nothing.
std::int64_t countMergedDuplicates(const std::vector<Message>& exported, const MergedMessages& merged) {
    return std::count_if(exported.begin(), exported.end(), [&](const Message& message) {
        const auto found = merged.sources.find(message.id);
        return found != merged.sources.end() && found->second.size() >= 2;
    });
}

ExportSummary summarize(const BundleResult& bundle, const std::optional<RenderResult>& rendered,
                        std::int64_t messageCount) {
    // The exhibit's own counts: an attachment copied into the bundle is exported, whether the
    // PDF could draw it or not; one with no copy is the PDF's "not available in source", or its
    // "could not be read from source".
    const std::int64_t uncopied = uncopiedCount(bundle.attachments);
    const std::int64_t unreadable = unreadableCount(bundle.attachments);
    // Unreadable attachments are a part of the uncopied ones, so the three counts add up to the
    // total. Of 10 attachments with 3 uncopied, 1 of them unreadable, 7 are exported, 2 missing
    // and 1 unreadable. Without a render result the page and character counts are 0.
    ExportSummary summary{.folderURL = bundle.folderURL,
                          .pdfURL = bundle.pdfURL,
                          .workbookURL = bundle.xlsxURL,
                          .pageCount = rendered ? rendered->pageCount : 0,
                          .messageCount = messageCount,
                          .attachmentCount = static_cast<std::int64_t>(bundle.attachments.size()) - uncopied,
                          .missingAttachmentCount = uncopied - unreadable,
                          .unreadableAttachmentCount = unreadable,
                          .undrawableCharacterCount = rendered ? rendered->undrawableCharacterCount : 0};
    if (rendered && rendered->batesRange) {
        summary.batesRange = rendered->batesRange->first + " to " + rendered->batesRange->last;
    }
    return summary;
}
}  // namespace

// Makes at most one redaction per message, holding all ranges in which the terms were found.
// Attachments are left alone here; `perform` has them examined separately. Throws `Cancelled` when
// the export is stopped during the scan.
std::vector<Redaction> termRedactions(const std::vector<Message>& messages, const RedactionMatcher& matcher,
                                      const std::shared_ptr<workbook::ExportCancellation>& cancellation) {
    std::vector<Redaction> redactions;
    if (matcher.keys().empty()) return redactions;
    for (std::size_t index = 0; index < messages.size(); ++index) {
        // Index 0 is checked too, so an export that is already stopped scans nothing; the next
        // checks come at 500 and 1000.
        if (index % termScanCheckInterval == 0 && isCancelled(cancellation)) throw platform::Cancelled();
        const Message& message = messages[index];
        // The recovered text is scanned only when the message has no text of its own. All branches
        // name existing strings, so this binds a reference without copying the text.
        const std::string& scanned = !message.text.empty()   ? message.text
                                     : message.recoveredText ? *message.recoveredText
                                                             : message.text;
        if (scanned.empty()) continue;
        // A match may end between a letter and its combining mark; widening takes in the whole
        // character.
        const std::vector<TextSpan> spans = GraphemeRanges::widen(matcher.ranges(scanned), scanned);
        if (spans.empty()) continue;
        std::vector<HalfOpenRange> ranges;
        ranges.reserve(spans.size());
        for (const TextSpan& span : spans) ranges.emplace_back(span.location, span.end());
        Redaction redaction(message.id,
                            Redaction::normalizedRanges(std::move(ranges)),
                            /*redactText=*/true,
                            /*redactAttachments=*/false);
        redaction.terms = matcher.terms();
        // The ranges are positions in exactly this string, so the hash is taken from it, be it the
        // text or the recovered text.
        redaction.textSHA256 = ExportHasher::sha256Hex(std::string_view(scanned));
        redaction.wordsOnly = false;
        redactions.push_back(std::move(redaction));
    }
    return redactions;
}

// The real exporter and renderer. `perform` reaches both only through `Steps`, so a caller can put
// other functions in their place.
Steps Steps::standard() {
    return Steps{.bundle =
                     [](const BundleRequest& request, const BundleExporter::Render& render) {
                         return BundleExporter::export_(request, render);
                     },
                 .render =
                     [](const ExhibitPDFRenderer& renderer,
                        const ExportSelection& selection,
                        const std::vector<SourceInfo>& sources,
                        const ExhibitOptions& options,
                        const std::vector<Redaction>& redactions,
                        const RenderAttachments& attachments,
                        const FileURL& url,
                        const ExhibitPDFRenderer::Progress& progress) {
                         return renderer.render(
                             selection, sources, options, redactions, attachments, url, progress);
                     }};
}

// Renders the PDF to the path the bundle step chose and gives that step the output it needs. The
// full result stays in `slot`, from which the summary later takes pages, Bates range and
// undrawable characters. If rendering throws, the slot is left as it was.
PDFRenderOutput exportPDFStep(const PDFRenderContext& context, const PDFStepInputs& inputs,
                              std::optional<RenderResult>& slot) {
    const std::optional<FileURL> url = FileURL::fromPath(context.pdfURL.string());
    if (!url) throw std::invalid_argument("the PDF path holds a NUL byte: " + context.pdfURL.string());
    ExhibitPDFRenderer::Progress rendering;
    // Calling an empty `std::function` throws, so without a listener the renderer gets no callback
    // either.
    if (inputs.progress) {
        rendering = [&progress = inputs.progress](double fraction) {
            // The PDF takes up the share from 0.15 to 0.88 of the whole progress: a half-drawn PDF
            // reports 0.15 + 0.73 * 0.5 = 0.515.
            progress(0.15 + 0.73 * fraction, "Creating the PDF");
        };
    }
    RenderResult result = inputs.render(inputs.renderer,
                                        inputs.selection,
                                        inputs.sources,
                                        inputs.request.options,
                                        inputs.redactions,
                                        context.renderAttachments(),
                                        *url,
                                        rendering);
    // Must be read before the next line moves the result away.
    PDFRenderOutput output = result.bundleOutput();
    slot = std::move(result);
    return output;
}

// Runs one export from request to summary. The steps depend on their order: the choice of messages
// limits nearly everything after it, and several values are moved into the bundle or the renderer
// once their last reader is done. Throws `Cancelled` when stopped and `LibraryError` when nothing
// can be exported or writing fails.
ExportSummary perform(const ExportRequest& request, const Conversation& conversation,
                      const MergedMessages& merged, const std::vector<Call>& calls,
                      const std::vector<SourceInfo>& sourceInfos, Date exportDate,
                      const ExportEnvironment& environment, const BundleRequest::Progress& progress,
                      const Steps& steps) {
    // 1. Cancelled before anything is chosen.
    checkCancellation(environment);
    // 2-4. The terms, the identifiers a request may name, and the messages by id and position.
    const RedactionTerms terms(environment.redactionTerms);
    const IDMap ids(merged);
    // The pointers lead into `merged.messages`, which therefore must not change while this map is
    // used.
    std::unordered_map<std::string, const Message*> messagesByID;
    std::unordered_map<std::string, std::size_t> positions;
    for (std::size_t index = 0; index < merged.messages.size(); ++index) {
        // Should an id occur twice, both maps keep the first message, so pointer and position
        // agree.
        messagesByID.try_emplace(merged.messages[index].id, &merged.messages[index]);
        positions.try_emplace(merged.messages[index].id, index);
    }
    // 5. Stored redactions on the merged messages.
    StoredRedactions stored = placeStoredRedactions(request.redactions, ids, messagesByID);
    // 6-7. The exported messages: all, or the excerpt around the picked ones.
    Chosen chosen = chooseMessages(request, merged, ids, positions);
    // 8. Term redactions after the stored ones; a text attachment holding a term is withheld.
    std::vector<Redaction> redactions = std::move(stored.redactions);
    // Only the chosen messages are scanned, which spares the text an excerpt leaves out.
    for (Redaction& found : termRedactions(chosen.messages, terms.matcher, environment.cancellation))
        redactions.push_back(std::move(found));
    for (Redaction& found :
         AttachmentTextRedaction::withheld(chosen.messages, terms, environment.materialize))
        redactions.push_back(std::move(found));
    // 9. Calls.
    std::vector<Call> exportedCalls = callsFor(calls, chosen);
    // 10. Only the redactions of exported messages.
    std::unordered_set<std::string> exportedIDs;
    // Collected while `chosen` still owns the messages; they are moved into the selection further
    // down.
    for (const Message& message : chosen.messages) exportedIDs.insert(message.id);
    // Stored redactions were placed on all merged messages, so an excerpt may have some for
    // messages it does not contain.
    std::erase_if(redactions,
                  [&](const Redaction& redaction) { return !exportedIDs.contains(redaction.messageID); });
    // 11-12. The scope every output reports.
    ExportScope scope;
    scope.requestedRange = request.dateRange;
    scope.excerpt = chosen.excerpt;
    scope.redactionTermCount = static_cast<std::int64_t>(terms.matcher.terms().size());
    scope.mergedDuplicates = countMergedDuplicates(chosen.messages, merged);
    scope.callsLimitedToExcerpt = chosen.excerpt.has_value();
    scope.textAppendix = request.includeTextAppendix;
    // A pick that matched nothing is said, as a source that could not be read is.
    std::vector<std::string> sourceNotes = environment.sourceNotes;
    if (chosen.unmatchedPicks > 0) {
        sourceNotes.push_back(
            platform::filled(LibraryText::unmatchedPicks, {std::to_string(chosen.unmatchedPicks)}));
    }
    // A copy, because the renderer takes the list itself later on.
    scope.sourceNotes = sourceNotes;
    // Messages outside the excerpt are not counted: with three widened messages of which one is
    // exported, the scope says 1.
    scope.redactionsWidened = std::count_if(stored.widened.begin(),
                                            stored.widened.end(),
                                            [&](const std::string& id) { return exportedIDs.contains(id); });
    // 13. Group events.
    ExportedEvents events = chooseEvents(conversation, merged.messages, chosen.messages, positions);
    scope.historyEventCount = events.historyEventCount;
    scope.historyEventsNotShown = events.historyEventsNotShown;
    // 14-15. The selection, the renderer and the bundle request.
    const std::int64_t messageCount = static_cast<std::int64_t>(chosen.messages.size());
    // The message count above and the events had to be taken first, since the selection now takes
    // over the messages.
    BundleRequest bundle;
    bundle.selection = ExportSelection{.conversation = std::move(events.conversation),
                                       .messages = std::move(chosen.messages),
                                       .calls = std::move(exportedCalls)};
    for (const Message& message : bundle.selection.messages) {
        if (merged.damaged.contains(message.id)) bundle.selection.damagedMessageIDs.insert(message.id);
    }
    bundle.selection.membersLeftBefore = std::move(events.leftBefore);
    // Names come from the whole conversation and all merged messages, so a person can be named by
    // a message the excerpt leaves out. This runs after the selection is filled, because it
    // changes the copies in it.
    nameEveryone(bundle.selection, namesRead(conversation, merged.messages));
    bundle.options = request.options;
    bundle.redactions = std::move(redactions);
    for (const auto& [id, kinds] : merged.sources) {
        if (exportedIDs.contains(id)) bundle.sources.emplace(id, kinds);
    }
    bundle.destination = request.destinationFolder;
    bundle.exportDate = exportDate;
    // Copies the scope and the omitted counts. It has to come before the renderer below, which
    // moves both away.
    bundle.info = ExportDocumentInfo{.scope = scope,
                                     .terms = terms,
                                     .version = environment.version,
                                     .sources = sourceInfos,
                                     .fingerprints = environment.sourceFingerprints,
                                     .omittedBefore = chosen.omittedBefore};
    bundle.cancellation = environment.cancellation;
    bundle.materialize = environment.materialize;
    bundle.progress = progress;

    const ExhibitPDFRenderer renderer{.pageSize = request.paperSize,
                                      .exportDate = exportDate,
                                      .filterNotes = {},
                                      .sourceNotes = std::move(sourceNotes),
                                      .omittedBefore = std::move(chosen.omittedBefore),
                                      .scope = std::move(scope),
                                      .redactionTerms = terms,
                                      .version = environment.version,
                                      .sourceFingerprints = environment.sourceFingerprints,
                                      .cancellation = environment.cancellation};
    // 16. The bundle with its PDF step; failures mapped for the user, a cancel staying one.
    std::optional<RenderResult> rendered;
    // The PDF step draws the bundle's own selection and redactions, so names and redacted passages
    // match those the bundle step works from.
    const PDFStepInputs inputs{.renderer = renderer,
                               .selection = bundle.selection,
                               .sources = sourceInfos,
                               .request = request,
                               .redactions = bundle.redactions,
                               .progress = progress,
                               .render = steps.render};
    // Captures local variables by reference, so it may be called only while `perform` runs. If the
    // bundle step does not call it, `rendered` stays empty and the summary reports 0 pages.
    const BundleExporter::Render pdfStep = [&](const PDFRenderContext& context) {
        return exportPDFStep(context, inputs, rendered);
    };
    BundleResult written;
    try {
        written = steps.bundle(bundle, pdfStep);
    } catch (const platform::Cancelled&) {
        // This handler stands first so that a cancel reaches the caller as one and is not turned
        // into an export failure.
        throw;
    } catch (const std::exception& error) {
        // A writer that fails because the export was stopped under it reports no failure.
        if (isCancelled(environment)) throw platform::Cancelled();
        // The caller gets one error type for whatever `std::exception` stopped the writing.
        throw LibraryError::exportFailure(error);
    }
    // 17-20. The summary.
    ExportSummary summary = summarize(written, rendered, messageCount);
    // Reported here as well as in the source notes, so the caller can mention it without reading
    // the outputs.
    summary.unmatchedPicks = chosen.unmatchedPicks;
    return summary;
}
}  // namespace pelliton::ExportOrchestration
