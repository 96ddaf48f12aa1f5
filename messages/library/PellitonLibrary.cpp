/*
 * Keeps the published sources and conversations in step with the open sources in `m_store`, and
 * serves messages, events, calls and attachments from them. A refresh runs from discovery through
 * `openNext` and `finishRefresh` to `loadConversations`; a read checks its sources, leases them
 * and then runs. Slow work goes to `detached` or `runCancellable` with copies of what it needs,
 * and the callback given beside it changes the members. Callbacks compare the counters saved at
 * their start with the present ones, so that results from before a `close` or a newer load are
 * dropped.
 */
#include "messages/library/PellitonLibrary.h"

#include <algorithm>

#include "messages/backup/IPhoneBackup.h"
#include "messages/backup/SecretBuffer.h"
#include "messages/database/SafeFile.h"
#include "messages/database/TemporaryStorage.h"
#include "messages/library/PellitonLibraryTasks.h"
#include "messages/merge/OpenConversationSource.h"
#include "platform/Cancellation.h"
#include "platform/Files.h"
#include "platform/RegularFile.h"
#include "platform/ThreadPool.h"
#include "platform/Unicode.h"

namespace pelliton {
namespace {
/// The library error a caught failure stands for; anything else is mapped as the source's.
LibraryError asLibraryError(const std::exception_ptr& error, bool isBackup) {
    try {
        std::rethrow_exception(error);
    } catch (const LibraryError& libraryError) {
        return libraryError;
    } catch (const std::exception& other) {
        return LibraryError::from(other, isBackup);
    } catch (...) {
        // Something thrown outside std::exception has no text to map, so it is reported as
        // unreadable messages whatever `isBackup` says.
        return LibraryError::messagesUnreadable("unknown failure");
    }
}

// `readers` stays in a local until `build` returns, because the index is built through pointers to
// its elements.
ConversationIndex buildFrom(const std::vector<std::shared_ptr<OpenSource>>& sources) {
    auto readers = readersOf(sources);
    return ConversationIndex::build(pointersTo(readers));
}

// An absent range gives an absent bound here and in `upperBound`, so a reader receives both bounds
// or neither.
std::optional<Date> lowerBound(const std::optional<OpenSource::DateRange>& range) {
    return range ? std::optional(range->lowerBound) : std::nullopt;
}
std::optional<Date> upperBound(const std::optional<OpenSource::DateRange>& range) {
    return range ? std::optional(range->upperBound) : std::nullopt;
}

// Entry n of `chatIDs` names the chat to read with reader n, so the two lists must agree in order
// and length.
LibraryReading::ConversationRead readFrom(const std::vector<std::shared_ptr<OpenSource>>& sources,
                                          const std::vector<std::string>& chatIDs,
                                          const std::optional<OpenSource::DateRange>& range) {
    auto readers = readersOf(sources);
    // `members` holds addresses of elements of `readers`, so that vector must not grow after this
    // point and must outlive the read.
    std::vector<LibraryReading::MemberChat> members;
    for (std::size_t index = 0; index < readers.size(); ++index)
        members.push_back({&readers[index], chatIDs[index]});
    return LibraryReading::readConversation(members, lowerBound(range), upperBound(range));
}

LibraryReading::CallsRead callsFrom(const std::vector<std::shared_ptr<OpenSource>>& sources,
                                    const Conversation& conversation,
                                    const std::optional<OpenSource::DateRange>& range) {
    auto readers = readersOf(sources);
    return LibraryReading::readCalls(pointersTo(readers), conversation, lowerBound(range), upperBound(range));
}

// Chunk size in bytes, 1024 x 1024 = 1 MiB, so that a large attachment is copied in pieces rather
// than held whole.
constexpr std::size_t copyChunkSize = 1'048'576;

/// The folder's standardized path in NFC: the key under which differently composed names of one
/// folder compare equal. Only for comparing; the file system is given the path as it was.
std::string folderKey(const std::filesystem::path& folder) {
    // For example, a folder name with "é" as one code point and the same name with "e" plus a
    // combining accent give one key.
    return platform::Unicode::nfc(platform::standardizedPath(folder));
}

/// Still valid: not closed, its database open and unchanged, a backup's working manifest in place.
bool isStillValid(OpenSource& source) {
    // Asked first, so that the questions below go to a source that is still open.
    if (source.isClosed()) return false;
    // Names and calls alone stand in while the messages cannot be read: each refresh tries them.
    if (!source.hasMessages() || !source.source().isSourceUnchanged()) return false;
    if (const auto& backup = source.backup()) {
        std::error_code error;
        const auto status =
            std::filesystem::symlink_status(backup->temporaryDirectory() / "Manifest.db", error);
        // symlink_status describes a link itself, so a link in the manifest's place counts as
        // gone, as do a missing file and a failed query.
        if (error || !std::filesystem::is_regular_file(status)) return false;
    }
    return true;
}

/// The text a failure to open or read a source leaves as its reason.
std::string unreadableReason(const LibraryError& error) {
    // These two cases keep their detail out of the sentence. Other cases may have no detail at
    // all, `noAccess` for example, and would leave a blank reason if it were used.
    const bool detailed = error.kind() == LibraryError::Case::backupUnreadable ||
                          error.kind() == LibraryError::Case::messagesUnreadable;
    return detailed ? error.detail() : error.errorDescription();
}
}  // namespace

// Connects the real discovery, opening and reading functions. The library reaches them through
// this struct, so a caller can pass other functions to `create`.
PellitonLibrary::Services PellitonLibrary::Services::standard() {
    return {.discover = &SourceDiscovery::discover,
            .openMacSource = &SourceDiscovery::openMacSource,
            .openMacNamesAndCalls = &SourceDiscovery::openMacNamesAndCalls,
            .openBackupSource = &SourceDiscovery::openBackupSource,
            .buildIndex =
                [](const std::vector<std::shared_ptr<OpenSource>>& sources) { return buildFrom(sources); },
            .readConversation =
                [](const std::vector<MemberChat>& chats, std::optional<DateRange> range) {
                    // Splits the member chats into two lists in the same order, which `readFrom`
                    // pairs up again by position.
                    std::vector<std::shared_ptr<OpenSource>> sources;
                    std::vector<std::string> chatIDs;
                    for (const auto& chat : chats) {
                        sources.push_back(chat.source);
                        chatIDs.push_back(chat.chatID);
                    }
                    return readFrom(sources, chatIDs, range);
                },
            .readCalls = [](const std::vector<std::shared_ptr<OpenSource>>& sources,
                            const Conversation& conversation,
                            std::optional<DateRange>
                                range) { return callsFrom(sources, conversation, range); }};
}

/// One `openSources`: the member sources left to check and the first problem met.
struct PellitonLibrary::ReopenRun {
    // Entry IDs without repeats, in the order the conversation lists its members.
    std::vector<std::string> ids{};
    // Index of the next ID to check. It is kept in the run because a reopening leaves `reopenNext`
    // and its callback enters it again.
    std::size_t next = 0;
    // The value of `m_closeGeneration` at the start; `close` raises that counter, so a difference
    // means that the library was closed in between.
    std::uint64_t closeGeneration = 0;
    std::exception_ptr recorded{};
    Completion done{};
    // The first problem stays and later ones are dropped, so the caller hears of the earliest
    // failing member while the rest are still checked.
    void record(const LibraryError& error) {
        if (!recorded) recorded = std::make_exception_ptr(error);
    }
};

/// One refresh from its discovery to its conversation load.
struct PellitonLibrary::RefreshRun {
    // The place of this refresh among those started. It differs from `m_refreshesStarted` as soon
    // as a later one begins.
    std::uint64_t number = 0;
    std::uint64_t closeGeneration = 0;
    // `openNext` takes references into its list of sources, so the list must not change while the
    // run goes on.
    DiscoveryResult result{};
    // Copies of the discovered sources by entry ID, which become `m_discovered` if this refresh is
    // the one published.
    std::map<std::string, DiscoveredSource> found{};
    // Discovery's problems first, then those met while opening. Order matters, since the first one
    // becomes `m_lastError`.
    std::vector<LibraryError> problems{};
    // Failures to open, by entry ID, for the reasons shown in the source list; refused access is
    // left out.
    std::map<std::string, LibraryError> openFailures{};
    std::size_t next = 0;
    std::function<void()> done{};
};

PellitonLibrary::PellitonLibrary(LibraryLocations locations, MainExecutor& executor,
                                 platform::ThreadPool& pool, Services services)
    : m_locations(std::move(locations)),
      m_executor(executor),
      m_pool(pool),
      m_services(std::move(services)) {}

// `attachmentFile` calls shared_from_this, which needs a shared_ptr that owns the object, so a
// library has to be made here.
std::shared_ptr<PellitonLibrary> PellitonLibrary::create(LibraryLocations locations, MainExecutor& executor,
                                                         platform::ThreadPool& pool, Services services) {
    return std::shared_ptr<PellitonLibrary>(
        new PellitonLibrary(std::move(locations), executor, pool, std::move(services)));
}

PellitonLibrary::~PellitonLibrary() { m_store->closeAll(); }

int PellitonLibrary::sweepStaleTemporaryFiles() { return TemporaryStorage::removeStaleSessions(); }

// Counts overlapping work instead of setting a flag. A refresh raises the count to 1 and its
// conversation load to 2; the load's end lowers it to 1 and the refresh's end to 0, and at that
// point `m_isLoading` turns false. Each raise needs one matching drop on every way out.
void PellitonLibrary::changeLoadCount(int change) {
    m_loadCount += change;
    m_isLoading.set(m_loadCount > 0);
}

// Takes all it needs as arguments because it runs inside detached tasks. The password concerns
// backups; this computer's own source is opened without it.
std::shared_ptr<OpenSource> PellitonLibrary::openDiscovered(const Services& services,
                                                            const DiscoveredSource& discovered,
                                                            const std::filesystem::path& home,
                                                            std::optional<std::string_view> password) {
    if (!discovered.backup) return services.openMacSource(discovered, home);
    return services.openBackupSource(discovered, *discovered.backup, password);
}

// Puts the open sources in the order of the published list. Those not listed get the position
// `listed.size()` and go last, and the stable sort keeps their store order: with A, B, C listed, a
// store of C, X, A gives A, C, X.
std::vector<std::shared_ptr<OpenSource>> PellitonLibrary::orderedOpenSources() const {
    const auto& listed = m_sources.get();
    const auto position = [&listed](const std::shared_ptr<OpenSource>& source) {
        const auto found = std::find_if(listed.begin(), listed.end(), [&source](const SourceEntry& entry) {
            return entry.id == source->entryID();
        });
        return found == listed.end() ? listed.size() : static_cast<std::size_t>(found - listed.begin());
    };
    auto sources = m_store->allSources();
    std::stable_sort(sources.begin(), sources.end(), [&position](const auto& left, const auto& right) {
        return position(left) < position(right);
    });
    return sources;
}

// The source leaves the store before it is retired, so a new lookup no longer finds it. Nothing
// happens when the store has none under this ID.
void PellitonLibrary::retire(const std::string& entryID) {
    if (auto source = m_store->remove(entryID)) source->retire();
}

// A source stays open if it was found again with the same fingerprint, is the one stored under its
// ID and is still valid. Retired ones are missing from the store, which is what makes `openNext`
// open them anew. The test against `found.end()` must come before the fingerprint is read through
// the iterator.
void PellitonLibrary::retireStaleSources(const std::map<std::string, const DiscoveredSource*>& found) {
    for (const auto& open : m_store->allSources()) {
        const std::string id = open->entryID();
        const auto discovered = found.find(id);
        const bool stays = discovered != found.end() &&
                           discovered->second->fingerprint == open->fingerprint() &&
                           m_store->source(id) == open && isStillValid(*open);
        if (!stays) retire(id);
    }
}

// Compares IDs with `m_discovered` and nothing else, so that map has to be up to date before the
// call.
void PellitonLibrary::retireUndiscovered() {
    for (const auto& open : m_store->allSources()) {
        if (!m_discovered.contains(open->entryID())) retire(open->entryID());
    }
}

// The run takes its number and close generation before the task starts, so whatever happens during
// discovery can be noticed later. `done` is called also when the refresh was overtaken or the
// library closed.
void PellitonLibrary::refresh(std::function<void()> done) {
    changeLoadCount(+1);
    auto run = std::make_shared<RefreshRun>();
    run->number = ++m_refreshesStarted;
    run->closeGeneration = m_closeGeneration;
    run->done = std::move(done);
    // The locations are copied into the task because `addBackupFolder` and `removeBackupFolder`
    // may change the list while discovery runs.
    detached<DiscoveryResult>(
        [discover = m_services.discover, locations = m_locations] { return discover(locations); },
        [this, run](Outcome<DiscoveryResult> outcome) mutable {
            // Discovery fails only when cancelled, which nothing here asks for.
            if (outcome.value) run->result = std::move(*outcome.value);
            // Pointers into `run->result` are enough for the immediate check of stale sources;
            // `run->found` holds copies because it outlives this callback. With a repeated ID,
            // emplace keeps the first source.
            std::map<std::string, const DiscoveredSource*> found;
            for (const auto& source : run->result.sources) {
                found.emplace(source.entry.id, &source);
                run->found.emplace(source.entry.id, source);
            }
            // Must precede `openNext`, which passes over an ID that the store still holds and
            // would leave a changed source as it was.
            if (isCurrent(run->closeGeneration)) retireStaleSources(found);
            run->problems = run->result.problems;
            openNext(std::move(run));
        });
}

// Opens sources one after another. The loop passes those that need no task; for the first that
// does, it starts the task and returns, and the callback calls this method again with `next`
// already advanced. With a locked, an open and a new source, the first call ends with `next` at 3
// and one task running, and the second goes on to `finishRefresh`.
void PellitonLibrary::openNext(std::shared_ptr<RefreshRun> run) {
    const auto& sources = run->result.sources;
    while (run->next < sources.size() && isCurrent(run->closeGeneration)) {
        const DiscoveredSource& discovered = sources[run->next++];
        if (discovered.unreadable) {
            run->problems.push_back(*discovered.unreadable);
            // Returns instead of continuing, because `openNamesAndCalls` takes over the run and
            // calls `openNext` itself.
            if (!discovered.backup) return openNamesAndCalls(std::move(run), discovered);
            continue;
        }
        // A locked backup waits for `unlock`; trying it here without a password would add a
        // problem to each refresh.
        if (m_store->source(discovered.entry.id) || discovered.entry.isLocked) continue;
        detached<std::shared_ptr<OpenSource>>(
            [services = m_services, discovered, home = m_locations.homeDirectory] {
                return openDiscovered(services, discovered, home, std::nullopt);
            },
            [this, run, discovered](Outcome<std::shared_ptr<OpenSource>> outcome) mutable {
                const std::string& id = discovered.entry.id;
                const bool isBackup = discovered.backup.has_value();
                if (outcome.error) {
                    const LibraryError mapped = asLibraryError(outcome.error, isBackup);
                    run->problems.push_back(mapped);
                    // Refused access still counts among the problems, but the entry gets no reason
                    // of its own from it.
                    if (mapped.kind() != LibraryError::Case::noAccess)
                        run->openFailures.insert_or_assign(id, mapped);
                    if (!isBackup) return openNamesAndCalls(std::move(run), discovered);
                } else if (isCurrent(run->closeGeneration)) {
                    // An overtaken refresh stores its source too; `finishRefresh` settles whether
                    // that source may stay.
                    m_store->add(std::move(*outcome.value));
                } else {
                    (*outcome.value)->close();  // closed meanwhile: keep nothing opened before it
                }
                openNext(std::move(run));
            });
        return;
    }
    finishRefresh(std::move(run));
}

void PellitonLibrary::openNamesAndCalls(std::shared_ptr<RefreshRun> run, const DiscoveredSource& discovered) {
    // The service may be left empty, in which case the step is skipped, as it is for other kinds
    // of source and for an ID already in the store.
    if (!m_services.openMacNamesAndCalls ||
        discovered.entry.kind.kind() != SourceEntry::Kind::Case::macMessages ||
        m_store->source(discovered.entry.id))
        return openNext(std::move(run));
    detached<std::shared_ptr<OpenSource>>(
        [open = m_services.openMacNamesAndCalls, discovered, home = m_locations.homeDirectory] {
            return open(discovered, home);
        },
        [this, run](Outcome<std::shared_ptr<OpenSource>> outcome) mutable {
            // A help to the other sources, never a problem of its own.
            if (outcome.value && isCurrent(run->closeGeneration)) {
                m_store->add(std::move(*outcome.value));
            } else if (outcome.value) {
                (*outcome.value)->close();
            }
            openNext(std::move(run));
        });
}

// Publishes what the refresh found, then loads the conversations. The steps depend on their order:
// the discovered map, the retiring that compares with it, the source list, and the load that sorts
// by that list.
void PellitonLibrary::finishRefresh(std::shared_ptr<RefreshRun> run) {
    // Matches the raise in `refresh`. Each path has to call it exactly once, or `m_isLoading`
    // would stay true and the caller would wait in vain.
    const auto end = [this, run] {
        changeLoadCount(-1);
        if (run->done) run->done();
    };
    if (!isCurrent(run->closeGeneration)) return end();
    // Overtaken by a later refresh: its lists are out of date, and what it opened after the later
    // one retired its stale sources goes unless the later discovery lists it.
    if (run->number != m_refreshesStarted) {
        // Refresh 1, overtaken by refresh 2, cleans up here if 2 has already published (2 == 2),
        // since `m_discovered` is then the newer list. If 2 is still running, its own call of
        // `retireUndiscovered` will do so.
        if (m_lastPublishedRefresh == m_refreshesStarted) retireUndiscovered();
        return end();
    }

    m_discovered = run->found;
    m_lastPublishedRefresh = run->number;
    retireUndiscovered();
    std::vector<SourceEntry> entries;
    // Errors of earlier refreshes go; those of single sources found while indexing come back
    // through `markUnreadSources`.
    m_sourceErrors.clear();
    for (const auto& discovered : run->result.sources) {
        SourceEntry entry = discovered.entry;
        const auto open = m_store->source(entry.id);
        // Discovery reports an encrypted backup as locked even after it was unlocked, so an open
        // source in the store overrides the flag.
        entry.isLocked = entry.isLocked && !open;
        if (discovered.unreadable) {
            m_sourceErrors.emplace(entry.id, *discovered.unreadable);
        } else if (const auto failure = run->openFailures.find(entry.id);
                   failure != run->openFailures.end()) {
            // A reason that discovery already wrote is kept, and the failure to open fills in a
            // missing one.
            if (!entry.unreadableReason) entry.unreadableReason = unreadableReason(failure->second);
            m_sourceErrors.emplace(entry.id, failure->second);
        }
        entry.warnings = open ? open->readIssues() : std::vector<std::string>{};
        entries.push_back(std::move(entry));
    }
    m_sources.set(std::move(entries));
    // Reads `m_sources` back, so the list must be set first. Denied access wins over an empty
    // list, as it may be the cause of it.
    m_accessStatus.set(run->result.accessDenied  ? AccessStatus::needsFullDiskAccess
                       : m_sources.get().empty() ? AccessStatus::nothingFound
                                                 : AccessStatus::granted);
    m_hasRefreshed.set(true);
    // Access denied becomes the last error if this load was published and left no other error
    // there, so a more specific problem is not covered up.
    loadConversations(run->problems, [this, run, end](bool published) {
        if (published && run->result.accessDenied && !m_lastError.get())
            m_lastError.set(LibraryError::noAccess());
        end();
    });
}

// Builds the conversation list anew from the open sources. `problems` come ahead of those the
// index reports, and the first of all becomes `m_lastError`; with none, the last error is cleared.
void PellitonLibrary::loadConversations(std::vector<LibraryError> problems, std::function<void(bool)> done) {
    changeLoadCount(+1);
    // Of overlapping loads the newest wins: when loads 4 and 5 run together, the result of 4 is
    // dropped even if it arrives last, because 4 no longer equals `m_loadsStarted`. Its `done` is
    // still called, with false.
    const auto number = ++m_loadsStarted;
    const auto closeGeneration = m_closeGeneration;
    auto sources = orderedOpenSources();
    std::vector<std::string> indexed;
    // A source of names and calls alone lists no chats: it leaves the reason it stands in for.
    for (const auto& source : sources) {
        if (source->hasMessages()) indexed.push_back(source->entryID());
    }
    detached<ConversationIndex>(
        [build = m_services.buildIndex, sources = std::move(sources)] { return build(sources); },
        [this,
         number,
         closeGeneration,
         indexed = std::move(indexed),
         problems = std::move(problems),
         done = std::move(done)](Outcome<ConversationIndex> outcome) mutable {
            ConversationIndex index;
            if (outcome.value) {
                index = std::move(*outcome.value);
            } else {
                // A failed build concerns no single source, so it is mapped as a messages problem.
                // The empty index is published all the same, which clears the conversation list.
                problems.push_back(asLibraryError(outcome.error, false));
                indexed.clear();  // nothing was learnt of any source
            }
            const bool publishes = number == m_loadsStarted && isCurrent(closeGeneration);
            if (publishes) {
                m_conversations.set(std::move(index.conversations));
                m_members = std::move(index.members);
                markUnreadSources(indexed, index.unreadSources);
                for (const auto& problem : index.problems) problems.push_back(problem);
                m_lastError.set(problems.empty() ? std::nullopt : std::optional(problems.front()));
            }
            changeLoadCount(-1);
            if (done) done(publishes);
        });
}

// Sorts the indexed sources into three groups: a source that failed gets its error and reason, one
// that failed before but was read now loses both, and one with nothing new is left out of
// `reasons`.
void PellitonLibrary::markUnreadSources(const std::vector<std::string>& indexed,
                                        const std::map<std::string, LibraryError>& unread) {
    // An open source is never listed with a reason of its discovery or opening, so what it has
    // is the last load's.
    std::map<std::string, std::optional<std::string>> reasons;
    for (const std::string& id : indexed) {
        if (const auto failure = unread.find(id); failure != unread.end()) {
            m_sourceErrors.insert_or_assign(id, failure->second);
            reasons.insert_or_assign(id, unreadableReason(failure->second));
        } else if (m_sourceErrors.erase(id) > 0) {
            // An empty value means that the reason is to be cleared; an ID absent from the map
            // means that the entry is left alone.
            reasons.insert_or_assign(id, std::nullopt);
        }
    }
    const auto& listed = m_sources.get();
    // Compares before modifying, so a load without news leaves the published list untouched.
    const bool changes = std::any_of(listed.begin(), listed.end(), [&reasons](const SourceEntry& entry) {
        const auto reason = reasons.find(entry.id);
        return reason != reasons.end() && reason->second != entry.unreadableReason;
    });
    if (!changes) return;
    m_sources.modify([&reasons](std::vector<SourceEntry>& entries) {
        for (auto& entry : entries) {
            if (const auto reason = reasons.find(entry.id); reason != reasons.end())
                entry.unreadableReason = reason->second;
        }
    });
}

// Passes no earlier problems, so an error left by the last refresh is replaced by whatever this
// load finds.
void PellitonLibrary::reloadConversations(std::function<void()> done) {
    loadConversations({}, [done = std::move(done)](bool) {
        if (done) done();
    });
}

// Opens a locked backup and adds it to the published state. An ID that is unknown or not a backup
// fails with `sourceNotFound`, and a source already open succeeds at once; in both cases `done`
// runs before this returns. The password is copied first, because the task may run after the
// caller's view has ended.
void PellitonLibrary::unlock(const std::string& sourceID, std::string_view password, Completion done) {
    const auto discovered = m_discovered.find(sourceID);
    if (discovered == m_discovered.end() || !discovered->second.backup) {
        return done(std::make_exception_ptr(LibraryError::sourceNotFound()));
    }
    if (m_store->source(sourceID)) return done(nullptr);
    // Raised after the early returns, which therefore have nothing to lower.
    changeLoadCount(+1);
    // The password lives only in this buffer, wiped when the opening task ends.
    auto secret = std::make_shared<SecretBuffer>(
        SecretBuffer::copyOf({reinterpret_cast<const std::uint8_t*>(password.data()), password.size()}));
    const auto closeGeneration = m_closeGeneration;
    detached<std::shared_ptr<OpenSource>>(
        [services = m_services, source = discovered->second, home = m_locations.homeDirectory, secret] {
            const auto bytes = secret->bytes();
            auto opened =
                openDiscovered(services,
                               source,
                               home,
                               std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
            secret->wipe();
            return opened;
        },
        [this, sourceID, closeGeneration, done = std::move(done), secret](
            Outcome<std::shared_ptr<OpenSource>> outcome) mutable {
            // Covers an opening that threw, which skips the wipe inside the task.
            secret->wipe();
            const auto fail = [this, &done](std::exception_ptr error) {
                changeLoadCount(-1);
                done(std::move(error));
            };
            // Passes true because the entry was checked to be a backup before the task began.
            if (outcome.error) return fail(std::make_exception_ptr(asLibraryError(outcome.error, true)));
            // A `close` or a refresh that no longer found the backup may have come in between. The
            // new source is then closed here, as no store will hold it.
            if (!isCurrent(closeGeneration) || !m_discovered.contains(sourceID)) {
                (*outcome.value)->close();
                return fail(std::make_exception_ptr(LibraryError::sourceNotFound()));
            }
            const auto stored = m_store->add(std::move(*outcome.value));
            const auto& listed = m_sources.get();
            const auto entry =
                std::find_if(listed.begin(), listed.end(), [&sourceID](const SourceEntry& each) {
                    return each.id == sourceID;
                });
            // The published list may lack the entry, so the position is used after this test
            // alone. The lock flag and warnings are updated in place, without waiting for a
            // refresh.
            if (entry != listed.end()) {
                const auto index = static_cast<std::size_t>(entry - listed.begin());
                m_sources.modify([index](auto& entries) { entries[index].isLocked = false; });
                m_sources.modify(
                    [index, &stored](auto& entries) { entries[index].warnings = stored->readIssues(); });
            }
            // The caller hears of success once the list includes the new chats. A problem of this
            // load goes to `m_lastError` and does not fail the unlocking.
            loadConversations({}, [this, done = std::move(done)](bool) {
                changeLoadCount(-1);
                done(nullptr);
            });
        });
}

void PellitonLibrary::addBackupFolder(const std::filesystem::path& folder, std::function<void()> done) {
    // Kept byte for byte: on Linux the composed form of a decomposed name is another folder.
    const std::string key = folderKey(folder);
    auto& folders = m_locations.extraBackupFolders;
    const bool listed = std::any_of(
        folders.begin(), folders.end(), [&key](const auto& each) { return folderKey(each) == key; });
    // A folder already listed stays in the form it was first given. The refresh follows in either
    // case, so adding a known folder again still reads the disk anew.
    if (!listed) folders.emplace_back(platform::standardizedPath(folder));
    refresh(std::move(done));
}

void PellitonLibrary::removeBackupFolder(const std::filesystem::path& folder, std::function<void()> done) {
    const std::string key = folderKey(folder);
    // Uses the same key as adding does, so either composed form of a name removes the folder.
    std::erase_if(m_locations.extraBackupFolders,
                  [&key](const auto& each) { return folderKey(each) == key; });
    refresh(std::move(done));
}

// Empties the store and the published lists. The locations stay as they are, so a later refresh
// looks in the same places.
void PellitonLibrary::close() {
    // Raised before anything is emptied, so tasks still running see on their return that they
    // belong to an earlier generation and close what they opened.
    ++m_closeGeneration;
    m_store->closeAll();
    m_discovered.clear();
    m_members.clear();
    m_sourceErrors.clear();
    m_sources.set({});
    m_conversations.set({});
}

// Goes through the published list rather than the error map, so with several failed sources the
// error of the first one listed is given.
LibraryError PellitonLibrary::conversationMissing() const {
    // A refresh does not help while a source stays unreadable: its own error says why.
    for (const auto& entry : m_sources.get()) {
        if (const auto error = m_sourceErrors.find(entry.id); error != m_sourceErrors.end())
            return error->second;
    }
    return LibraryError::conversationNotFound();
}

std::vector<std::string> PellitonLibrary::warningLines(const std::vector<SourceEntry>& entries) {
    std::vector<std::string> lines;
    for (const auto& entry : entries) {
        for (const auto& warning : entry.warnings) lines.push_back(entry.title + ": " + warning);
    }
    return lines;
}
}  // namespace pelliton

namespace pelliton {
// Checks the sources of a conversation before a read and reopens those that changed. An unknown
// conversation leaves the list empty and `done` gets no error; `leaseMemberChats` reports that
// case afterwards.
void PellitonLibrary::openSources(const std::string& conversationID,
                                  const std::optional<std::vector<std::string>>& sourceIDs, Completion done) {
    auto run = std::make_shared<ReopenRun>();
    run->closeGeneration = m_closeGeneration;
    run->done = std::move(done);
    if (const auto members = m_members.find(conversationID); members != m_members.end()) {
        for (const auto& member : members->second) {
            if (sourceIDs &&
                std::find(sourceIDs->begin(), sourceIDs->end(), member.entryID) == sourceIDs->end()) {
                continue;
            }
            // One source may hold several chats of the conversation: members A/1, A/2 and B/1 give
            // the IDs A and B, each checked once.
            if (std::find(run->ids.begin(), run->ids.end(), member.entryID) == run->ids.end()) {
                run->ids.push_back(member.entryID);
            }
        }
    }
    reopenNext(std::move(run));
}

// Works through the IDs as `openNext` does, starting one task at a time and resuming from its
// callback. A problem is recorded and the next ID checked, so one bad source does not keep the
// others from being reopened.
void PellitonLibrary::reopenNext(std::shared_ptr<ReopenRun> run) {
    while (run->next < run->ids.size()) {
        const std::string id = run->ids[run->next++];
        const auto open = m_store->source(id);
        // A source that is not open is no problem at this stage; `leaseMemberChats` leaves it out
        // when it finds none in the store.
        if (!open || isStillValid(*open)) continue;
        // Asked before `retire`, while the backup is still in use.
        const bool wasEncrypted = open->backup() && open->backup()->isEncrypted();
        retire(id);
        const auto discovered = m_discovered.find(id);
        if (discovered == m_discovered.end()) {
            run->record(LibraryError::sourceNotFound());
            continue;
        }
        if (wasEncrypted) {
            const auto& listed = m_sources.get();
            const auto entry = std::find_if(
                listed.begin(), listed.end(), [&id](const SourceEntry& each) { return each.id == id; });
            if (entry != listed.end()) {
                const auto index = static_cast<std::size_t>(entry - listed.begin());
                // The password is not kept, so a changed encrypted backup cannot be reopened here.
                // Its entry is shown as locked again until `unlock` is called.
                m_sources.modify([index](auto& entries) { entries[index].isLocked = true; });
            }
            run->record(LibraryError::passwordRequired());
            continue;
        }
        detached<std::shared_ptr<OpenSource>>(
            [services = m_services, source = discovered->second, home = m_locations.homeDirectory] {
                return openDiscovered(services, source, home, std::nullopt);
            },
            [this, run, id, isBackup = discovered->second.backup.has_value()](
                Outcome<std::shared_ptr<OpenSource>> outcome) mutable {
                if (outcome.error) {
                    run->record(asLibraryError(outcome.error, isBackup));
                } else if (!isCurrent(run->closeGeneration)) {
                    (*outcome.value)->close();
                } else {
                    const auto stored = m_store->add(std::move(*outcome.value));
                    const auto& listed = m_sources.get();
                    const auto entry = std::find_if(listed.begin(),
                                                    listed.end(),
                                                    [&id](const SourceEntry& each) { return each.id == id; });
                    if (entry != listed.end()) {
                        const auto index = static_cast<std::size_t>(entry - listed.begin());
                        // The file changed, so the warnings of the retired source may no longer
                        // apply and are replaced by those of the new one.
                        m_sources.modify([index, &stored](auto& entries) {
                            entries[index].warnings = stored->readIssues();
                        });
                    }
                }
                reopenNext(std::move(run));
            });
        return;
    }
    // The pointer is null when no problem was recorded. `done` is called without a test for
    // emptiness, so a caller has to supply it.
    run->done(run->recorded);
}

// Picks the chats to read and takes a lease on the source of each. It reports failure by throwing,
// and the chats it returns rely on `leases` being kept until the read has ended.
std::vector<PellitonLibrary::MemberChat> PellitonLibrary::leaseMemberChats(
    const std::string& conversationID, const std::optional<std::vector<std::string>>& sourceIDs,
    SourceLeases& leases) const {
    const auto members = m_members.find(conversationID);
    if (members == m_members.end()) throw conversationMissing();
    const auto& listed = m_sources.get();
    // An ID that is not listed gives `listed.size()`, since find_if then returns the end, and so
    // sorts last.
    const auto position = [&listed](const std::string& entryID) {
        const auto found = std::find_if(
            listed.begin(), listed.end(), [&entryID](const SourceEntry& each) { return each.id == entryID; });
        return static_cast<std::size_t>(found - listed.begin());
    };
    std::vector<ConversationMember> kept;
    for (const auto& member : members->second) {
        if (!sourceIDs ||
            std::find(sourceIDs->begin(), sourceIDs->end(), member.entryID) != sourceIDs->end()) {
            kept.push_back(member);
        }
    }
    // Sources go in the order the user sees; being stable, the sort keeps several chats of one
    // source in their member order.
    std::stable_sort(kept.begin(), kept.end(), [&position](const auto& left, const auto& right) {
        return position(left.entryID) < position(right.entryID);
    });
    std::vector<MemberChat> chats;
    for (const auto& member : kept) {
        const auto source = m_store->source(member.entryID);
        // A source that is gone or refuses the lease is left out, and the remaining ones are still
        // read.
        if (source && leases.take(source)) chats.push_back({source, member.chatID});
    }
    if (chats.empty()) {
        // With a selection, the chosen sources are what is missing; without one, no source can
        // supply the conversation at all.
        if (sourceIDs) throw LibraryError::sourceNotFound();
        throw LibraryError::conversationNotFound();
    }
    return chats;
}

// Common path of `messages` and `events`: check and reopen the sources, lease them, then run
// `read` as a cancellable task. Errors of each step reach the caller through `done` and are not
// thrown.
template <class T, class Read>
void PellitonLibrary::readMembers(const std::string& conversationID,
                                  std::optional<std::vector<std::string>> sourceIDs, std::stop_token stop,
                                  Read read, Delivery<T> done) {
    openSources(conversationID,
                sourceIDs,
                [this, conversationID, sourceIDs, stop, read = std::move(read), done = std::move(done)](
                    std::exception_ptr opening) mutable {
                    // One source that could not be reopened fails the whole read, so a result
                    // never silently lacks its messages.
                    if (opening) return done({.error = opening});
                    // Shared with the completion callback, which keeps the leases alive for as
                    // long as the read runs.
                    auto leases = std::make_shared<SourceLeases>();
                    std::vector<MemberChat> chats;
                    try {
                        chats = leaseMemberChats(conversationID, sourceIDs, *leases);
                    } catch (...) {
                        return done({.error = std::current_exception()});
                    }
                    runCancellable<T>(
                        stop,
                        [read = std::move(read), chats = std::move(chats)] { return read(chats); },
                        [leases = std::move(leases), done = std::move(done)](Outcome<T> outcome) mutable {
                            leases.reset();  // returned before the caller hears of the result
                            done(std::move(outcome));
                        });
                });
}

void PellitonLibrary::messages(const std::string& conversationID, std::optional<DateRange> range,
                               std::optional<std::vector<std::string>> sourceIDs, std::stop_token stop,
                               Delivery<std::vector<Message>> done) {
    readMembers<std::vector<Message>>(
        conversationID,
        std::move(sourceIDs),
        stop,
        [readConversation = m_services.readConversation, range](const std::vector<MemberChat>& chats) {
            // The read yields more than the messages; the rest is dropped here.
            return readConversation(chats, range).merged.messages;
        },
        std::move(done));
}

void PellitonLibrary::events(const std::string& conversationID, std::optional<DateRange> range,
                             std::optional<std::vector<std::string>> sourceIDs, std::stop_token stop,
                             Delivery<std::vector<ConversationEvent>> done) {
    readMembers<std::vector<ConversationEvent>>(
        conversationID,
        std::move(sourceIDs),
        stop,
        [range](const std::vector<MemberChat>& chats) {
            // One list for each member chat, merged at the end, because the same event may be held
            // by several sources.
            std::vector<std::vector<ConversationEvent>> lists;
            for (const auto& chat : chats) {
                // Asked before each chat, so a stop request does not have to wait for all of them.
                platform::checkCancellation();
                lists.push_back(chat.source->readChat(chat.chatID, range).events);
            }
            return LibraryReading::mergeEvents(lists);
        },
        std::move(done));
}

// Does not go through `readMembers`: calls are matched to the conversation's record, so each open
// source that grants a lease is asked, including one opened for names and calls alone. Changed
// sources are not reopened here.
void PellitonLibrary::calls(const std::string& conversationID, std::optional<DateRange> range,
                            std::stop_token stop, Delivery<std::vector<Call>> done) {
    const auto& listed = m_conversations.get();
    const auto found = std::find_if(listed.begin(), listed.end(), [&conversationID](const auto& each) {
        return each.id == conversationID;
    });
    if (found == listed.end()) return done({.error = std::make_exception_ptr(conversationMissing())});
    auto leases = std::make_shared<SourceLeases>();
    // A refused lease is ignored, and the list is then taken from the leases actually granted.
    for (const auto& source : orderedOpenSources()) (void)leases->take(source);
    auto sources = leases->sources();
    // The conversation is copied into the task, since a load finishing meanwhile may replace the
    // list that `found` points into.
    runCancellable<std::vector<Call>>(
        stop,
        [readCalls = m_services.readCalls,
         sources = std::move(sources),
         conversation = found->conversation,
         range] {
            auto read = readCalls(sources, conversation, range);
            // A history stopped by the cancellation reads as that source's failure: the stop wins.
            platform::checkCancellation();
            const auto& failures = read.failures;
            // A failure is raised when no history at all could be read. If one of three sources
            // was readable, its calls are returned; with no source and no failure the result is an
            // empty list.
            if (read.readableSources == 0 && !failures.empty()) throw failures.front();
            return std::move(read.calls);
        },
        [leases = std::move(leases), done = std::move(done)](Outcome<std::vector<Call>> outcome) mutable {
            leases.reset();
            done(std::move(outcome));
        });
}

// Runs `use` on an open source under a lease that lasts until `use` has returned. An unknown ID
// and a refused lease both give an empty optional.
template <class Use>
auto PellitonLibrary::borrowSource(const std::string& entryID, Use use) const
    -> std::optional<decltype(use(std::declval<OpenSource&>()))> {
    const auto source = m_store->source(entryID);
    if (!source) return std::nullopt;
    SourceLeases lease;
    if (!lease.take(source)) return std::nullopt;
    return use(*source);
}

std::optional<FileURL> PellitonLibrary::materialize(const Attachment& attachment) const {
    return materialize(attachment, {});
}

// Finds a file for the attachment: its local one if that is still a regular file and not a link,
// otherwise one supplied by its source. An attachment marked unavailable or without a source entry
// gives nothing.
std::optional<FileURL> PellitonLibrary::materialize(
    const Attachment& attachment, const std::vector<std::shared_ptr<OpenSource>>& leased) const {
    if (attachment.localURL && SafeFile::isRegularFileNoFollow(attachment.localURL->path())) {
        return attachment.localURL;
    }
    if (!attachment.isAvailable || !attachment.sourceEntryID) return std::nullopt;
    const std::string& entryID = *attachment.sourceEntryID;
    // Sources the caller already holds come before the store, so an attachment can still be
    // resolved after its source was taken out of the store.
    const auto own = std::find_if(leased.begin(), leased.end(), [&entryID](const auto& source) {
        return source->entryID() == entryID;
    });
    const auto source = own != leased.end() ? *own : m_store->source(entryID);
    if (!source) return std::nullopt;
    SourceLeases lease;
    if (!lease.take(source)) return std::nullopt;
    return source->attachmentFileURL(attachment);
}

void PellitonLibrary::attachmentFile(const Attachment& attachment, Delivery<std::optional<FileURL>> done) {
    // `self` keeps the library alive until the task has ended, even if the caller lets go of it
    // meanwhile.
    detached<std::optional<FileURL>>(
        [self = shared_from_this(), attachment] { return self->materialize(attachment); }, std::move(done));
}

// Writes the attachment to `destination`, from its local file if there is one, else through its
// source. False means that there was no usable source or that the source reported no copy.
bool PellitonLibrary::copyAttachment(const Attachment& attachment,
                                     const std::filesystem::path& destination) const {
    if (attachment.localURL && SafeFile::isRegularFileNoFollow(attachment.localURL->path())) {
        // Through a sibling file renamed into place: a failed copy leaves what was there.
        const platform::RegularFile input = SafeFile::openNoFollow(attachment.localURL->path());
        const std::string name = destination.filename().string();
        // The mode 0600 leaves the copy readable and writable by its owner alone.
        platform::writeFileAtomically(
            destination,
            [&](int output) {
                SafeFile::readChunks(
                    input.descriptor(), copyChunkSize, [&](std::span<const std::uint8_t> chunk) {
                        SafeFile::writeAll(output, chunk, name);
                    });
            },
            0600);
        return true;
    }
    if (!attachment.isAvailable || !attachment.sourceEntryID) return false;
    // The outer optional is empty when the source could not be borrowed, which counts as a copy
    // not made.
    return borrowSource(*attachment.sourceEntryID,
                        [&](OpenSource& source) { return source.copyAttachment(attachment, destination); })
        .value_or(false);
}
}  // namespace pelliton
