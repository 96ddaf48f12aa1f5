#include "messages/library/PellitonLibrary.h"

#include <algorithm>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "messages/library/LibraryText.h"
#include "messages/library/PellitonLibraryTasks.h"
#include "platform/Cancellation.h"
#include "platform/Clock.h"
#include "platform/Filled.h"
#include "platform/Unicode.h"

namespace pelliton {
namespace {
std::optional<OpenSource::DateRange> sourceRange(const std::optional<DateRange>& range) {
    if (!range) return std::nullopt;
    return OpenSource::DateRange{range->lowerBound, range->upperBound};
}

bool isAllowed(const std::optional<std::vector<std::string>>& sourceIDs, const std::string& entryID) {
    return !sourceIDs || std::find(sourceIDs->begin(), sourceIDs->end(), entryID) != sourceIDs->end();
}

/// The member chats' sources in order, each object once.
std::vector<std::shared_ptr<OpenSource>> exportSourcesOf(
    const std::vector<PellitonLibrary::MemberChat>& chats) {
    std::vector<std::shared_ptr<OpenSource>> sources;
    for (const auto& chat : chats) {
        if (std::find(sources.begin(), sources.end(), chat.source) == sources.end())
            sources.push_back(chat.source);
    }
    return sources;
}

/// The message source info of each of the conversation's sources that the export reads, in the
/// conversation's order. Taken from the export's own leased sources: a refresh may have retired
/// one from the store meanwhile, yet its messages are in the exhibit.
std::vector<SourceInfo> sourceInfosOf(const LibraryConversation& listed,
                                      const std::vector<std::shared_ptr<OpenSource>>& sources) {
    std::vector<SourceInfo> infos;
    for (const std::string& entryID : listed.sourceIDs) {
        const auto source = std::find_if(sources.begin(), sources.end(), [&entryID](const auto& each) {
            return each->entryID() == entryID;
        });
        if (source != sources.end()) infos.push_back((*source)->info());
    }
    return infos;
}
/// The sources that may hold messages of the conversation but are not read by this export, each
/// with its note: listed sources still locked or unreadable, and the conversation's own sources
/// none of whose chats could be leased. Sources the request leaves out are not named.
std::vector<std::pair<std::string, std::string>> unreadSourcesOf(
    const std::vector<SourceEntry>& entries, const LibraryConversation& listed,
    const std::vector<PellitonLibrary::MemberChat>& chats,
    const std::optional<std::vector<std::string>>& sourceIDs) {
    const auto isRead = [&chats](const std::string& entryID) {
        return std::any_of(chats.begin(), chats.end(), [&entryID](const auto& chat) {
            return chat.source->entryID() == entryID;
        });
    };
    const auto holdsChats = [&listed](const std::string& entryID) {
        return std::find(listed.sourceIDs.begin(), listed.sourceIDs.end(), entryID) != listed.sourceIDs.end();
    };
    std::vector<std::pair<std::string, std::string>> unread;
    std::set<std::string> named;
    for (const SourceEntry& entry : entries) {
        if (!isAllowed(sourceIDs, entry.id) || isRead(entry.id) || !named.insert(entry.id).second) continue;
        if (entry.isLocked) {
            unread.emplace_back(entry.title,
                                platform::filled(LibraryText::lockedSourceNotRead, {entry.title}));
        } else if (entry.isUnreadable() || holdsChats(entry.id)) {
            unread.emplace_back(entry.title, platform::filled(LibraryText::sourceNotRead, {entry.title}));
        }
    }
    for (const std::string& entryID : listed.sourceIDs) {
        if (!isAllowed(sourceIDs, entryID) || isRead(entryID) || !named.insert(entryID).second) continue;
        unread.emplace_back(entryID, platform::filled(LibraryText::sourceNotRead, {entryID}));
    }
    return unread;
}
}  // namespace

/// One export, from the conversation found to the summary handed back.
struct PellitonLibrary::ExportRun {
    ExportRequest request{};
    LibraryConversation listed{};  // as published when the export started
    ExportProgress progress{};
    std::stop_token stop{};
    Delivery<ExportSummary> done{};
    std::unique_ptr<SourceLeases> leases = std::make_unique<SourceLeases>();  // the member chats'
    std::vector<MemberChat> chats{};
    /// Titles and notes of the sources that could not be read.
    std::vector<std::pair<std::string, std::string>> unreadSources{};
    MergedMessages merged{};
    std::vector<std::string> notes{};
    Conversation conversation{};  // with the events read
    std::vector<Call> calls{};
    std::vector<SourceInfo> sourceInfos{};
    std::vector<std::shared_ptr<OpenSource>> exportSources{};
    std::shared_ptr<workbook::ExportCancellation> cancellation{};
};

// 1. Find the listed conversation; nothing else happens without one.
// 2. Count the export as a load.
// 3. Report the first step before any source is touched.
// 4. Reopen stale member sources (`openSources`).
// 5. Lease the member chats; from here every way out goes through `finishExport`.
// 6. Read the conversation and, when asked, the calls (`readForExport`, `readCallsForExport`).
// 7. Gather the rest and run the export task under the export's own cancellation (`writeExport`).
// 8. Return the leases and the load, then deliver (`finishExport`).
void PellitonLibrary::export_(ExportRequest request, ExportProgress progress, std::stop_token stop,
                              Delivery<ExportSummary> done) {
    const auto& listed = m_conversations.get();
    const std::string wanted = platform::Unicode::nfc(request.conversationID);
    const auto found = std::find_if(listed.begin(), listed.end(), [&wanted](const LibraryConversation& each) {
        return platform::Unicode::nfc(each.id) == wanted;
    });
    if (found == listed.end()) return done({.error = std::make_exception_ptr(conversationMissing())});

    auto run = std::make_shared<ExportRun>();
    run->request = std::move(request);
    run->listed = *found;
    run->progress = progress ? std::move(progress) : [](double, std::string_view) {};
    run->stop = std::move(stop);
    run->done = std::move(done);
    changeLoadCount(+1);
    run->progress(0.0, LibraryText::readingMessages);
    openSources(run->listed.id, run->request.sourceIDs, [this, run](std::exception_ptr opening) {
        if (opening) return finishExport(run, {.error = opening});
        try {
            run->chats = leaseMemberChats(run->listed.id, run->request.sourceIDs, *run->leases);
        } catch (...) {
            return finishExport(run, {.error = std::current_exception()});
        }
        run->unreadSources =
            unreadSourcesOf(m_sources.get(), run->listed, run->chats, run->request.sourceIDs);
        readForExport(run);
    });
}

void PellitonLibrary::readForExport(std::shared_ptr<ExportRun> run) {
    runCancellable<LibraryReading::ConversationRead>(
        run->stop,
        [readConversation = m_services.readConversation,
         chats = run->chats,
         range = sourceRange(run->request.dateRange)] { return readConversation(chats, range); },
        [this, run](Outcome<LibraryReading::ConversationRead> outcome) {
            if (outcome.error) return finishExport(run, {.error = outcome.error});
            auto& read = *outcome.value;
            run->merged = std::move(read.merged);
            run->notes = std::move(read.notes);
            run->conversation = run->listed.conversation;
            run->conversation.events = std::move(read.events);
            run->conversation.earlierEvents = std::move(read.earlierEvents);
            if (run->request.includeCalls) return readCallsForExport(run);
            writeExport(run);
        });
}

void PellitonLibrary::readCallsForExport(std::shared_ptr<ExportRun> run) {
    // Every open source's call history, not only those holding the conversation's chats; a source
    // closed meanwhile grants no lease and is skipped.
    auto callLeases = std::make_shared<SourceLeases>();
    for (const auto& source : orderedOpenSources()) {
        if (isAllowed(run->request.sourceIDs, source->entryID())) (void)callLeases->take(source);
    }
    runCancellable<LibraryReading::CallsRead>(
        run->stop,
        [readCalls = m_services.readCalls,
         sources = callLeases->sources(),
         conversation = run->listed.conversation,
         range = sourceRange(run->request.dateRange)] { return readCalls(sources, conversation, range); },
        [this, run, callLeases](Outcome<LibraryReading::CallsRead> outcome) mutable {
            callLeases.reset();
            if (outcome.error) return finishExport(run, {.error = outcome.error});
            // An unreadable call history never fails an export: its notes say so.
            auto& read = *outcome.value;
            run->notes.insert(run->notes.end(), read.notes.begin(), read.notes.end());
            run->calls = std::move(read.calls);
            writeExport(run);
        });
}

void PellitonLibrary::writeExport(std::shared_ptr<ExportRun> run) {
    // A source left unread is said in the exhibit, never left out without a word.
    for (const auto& [title, note] : run->unreadSources) run->notes.push_back(note);
    run->exportSources = exportSourcesOf(run->chats);
    run->sourceInfos = sourceInfosOf(run->listed, run->exportSources);
    run->cancellation = std::make_shared<workbook::ExportCancellation>();
    // The caller's stop sets the export's own flag, which the writers poll, until the task is back.
    auto cancelOnStop = std::make_shared<std::stop_callback<std::function<void()>>>(
        run->stop, std::function<void()>([cancellation = run->cancellation] { cancellation->cancel(); }));
    runCancellable<ExportSummary>(
        run->stop,
        [this, run] { return exportTask(*run); },
        [this, run, cancelOnStop](Outcome<ExportSummary> outcome) mutable {
            cancelOnStop.reset();
            finishExport(run, std::move(outcome));
        });
}

void PellitonLibrary::finishExport(std::shared_ptr<ExportRun> run, Outcome<ExportSummary> outcome) {
    run->leases.reset();  // the last lease of a retired source closes it
    changeLoadCount(-1);
    run->done(std::move(outcome));
}

ExportSummary PellitonLibrary::exportTask(const ExportRun& run) const {
    // 1. Resolve the request's IDs. 2. Check the cancellation. 3. Fingerprint the sources.
    // 4. Make the environment. 5. Take the export date. 6. Hand over to `performExport`.
    const ExportRequest request = run.request.resolved(run.merged.messages);
    run.cancellation->check();
    ExportEnvironment environment{
        .redactionTerms = request.redactionTerms,
        .cancellation = run.cancellation,
        .materialize = [library = shared_from_this(), leased = run.exportSources](
                           const Attachment& attachment) -> std::optional<std::filesystem::path> {
            const auto file = library->materialize(attachment, leased);
            if (!file) return std::nullopt;
            return file->path();
        },
        .sourceFingerprints = exportFingerprints(run.exportSources),
        .version = PellitonVersion::current(),
        .sourceNotes = run.notes,
    };
    const Date exportDate = platform::clock().now();
    ExportSummary summary = m_services.performExport(request,
                                                     run.conversation,
                                                     run.merged,
                                                     run.calls,
                                                     run.sourceInfos,
                                                     exportDate,
                                                     environment,
                                                     run.progress);
    for (const auto& [title, note] : run.unreadSources) summary.unreadSources.push_back(title);
    return summary;
}

std::vector<SourceFingerprint> PellitonLibrary::exportFingerprints(
    const std::vector<std::shared_ptr<OpenSource>>& sources) {
    std::vector<SourceFingerprint> all;
    std::set<const OpenSource*> seen;
    for (const auto& source : sources) {
        if (!seen.insert(source.get()).second) continue;
        try {
            const auto fingerprints = source->sourceFingerprints();
            all.insert(all.end(), fingerprints.begin(), fingerprints.end());
        } catch (const LibraryError&) {
            throw;
        } catch (const platform::Cancelled&) {
            throw;
        } catch (const std::exception& error) {
            throw LibraryError::from(error, source->isBackup());
        }
    }
    return uniqueSourceFingerprints(all);
}
}  // namespace pelliton
