#pragma once

#include <cstdint>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "messages/bundle/BundleRequest.h"
#include "messages/bundle/SourceFingerprint.h"
#include "messages/library/AccessStatus.h"
#include "messages/library/ExportEnvironment.h"
#include "messages/library/ExportRequest.h"
#include "messages/library/ExportSummary.h"
#include "messages/library/LibraryConversation.h"
#include "messages/library/LibraryError.h"
#include "messages/library/LibraryLocations.h"
#include "messages/library/MainExecutor.h"
#include "messages/library/Published.h"
#include "messages/library/SourceEntry.h"
#include "messages/merge/ConversationIndex.h"
#include "messages/merge/ConversationMember.h"
#include "messages/merge/LibraryReading.h"
#include "messages/merge/MergedMessages.h"
#include "messages/records/Attachment.h"
#include "messages/records/Call.h"
#include "messages/records/Conversation.h"
#include "messages/records/Message.h"
#include "messages/records/SourceInfo.h"
#include "messages/sources/OpenSourceStore.h"
#include "messages/sources/SourceDiscovery.h"

namespace platform {
class ThreadPool;
}

namespace pelliton {
/// The value of a background step, or the error it threw, handed back to the main actor.
template <class T>
struct Outcome {
    std::optional<T> value{};
    std::exception_ptr error{};
    /// The value; rethrows the error.
    T take() {
        if (error) std::rethrow_exception(error);
        return std::move(*value);
    }
};

/// Leases on open sources, each returned once when the owner goes; the last lease of a retired
/// source closes it.
class SourceLeases {
public:
    SourceLeases() = default;
    ~SourceLeases() {
        for (const auto& source : m_sources) source->releaseLease();
    }
    SourceLeases(const SourceLeases&) = delete;
    SourceLeases& operator=(const SourceLeases&) = delete;
    /// False, and nothing held, when the source is closed.
    bool take(const std::shared_ptr<OpenSource>& source) {
        if (!source->acquireLease()) return false;
        m_sources.push_back(source);
        return true;
    }
    [[nodiscard]] const std::vector<std::shared_ptr<OpenSource>>& sources() const { return m_sources; }

private:
    std::vector<std::shared_ptr<OpenSource>> m_sources;
};

/// The message library as an exhibit application drives it: it finds and opens the sources,
/// unlocks encrypted backups, and publishes the source and conversation lists. Every member is
/// used on the main actor (the executor it was created with); slow work runs on a thread pool and
/// continues on the executor, so other calls may run at each wait. Owned by a `shared_ptr` that
/// every pending operation holds.
class PellitonLibrary final : public std::enable_shared_from_this<PellitonLibrary> {
public:
    /// What the library finds and opens sources with; the real discovery and openers by default.
    using DateRange = OpenSource::DateRange;
    /// One chat of an open source handed to a read, with its lease held by the read's `SourceLeases`.
    struct MemberChat {
        std::shared_ptr<OpenSource> source{};
        std::string chatID{};
    };
    /// The step that decides what an exhibit holds and writes it, with `performExport`'s inputs.
    using PerformExport = std::function<ExportSummary(
        const ExportRequest&, const Conversation&, const MergedMessages&, const std::vector<Call>&,
        const std::vector<SourceInfo>&, Date, const ExportEnvironment&, const BundleRequest::Progress&)>;
    struct Services {
        std::function<DiscoveryResult(const LibraryLocations&)> discover{};
        std::function<std::shared_ptr<OpenSource>(const DiscoveredSource&, const std::filesystem::path& home)>
            openMacSource{};
        /// This computer's address books and call history alone, for when its messages cannot be
        /// read; none opened without it.
        std::function<std::shared_ptr<OpenSource>(const DiscoveredSource&, const std::filesystem::path& home)>
            openMacNamesAndCalls{};
        std::function<std::shared_ptr<OpenSource>(const DiscoveredSource&, const BackupSummary&,
                                                  std::optional<std::string_view> password)>
            openBackupSource{};
        /// Groups the chats of the open sources, in the order given.
        std::function<ConversationIndex(const std::vector<std::shared_ptr<OpenSource>>&)> buildIndex{};
        /// Reads and merges the member chats, in order (cancellation tested before each).
        std::function<LibraryReading::ConversationRead(const std::vector<MemberChat>&,
                                                       std::optional<DateRange>)>
            readConversation{};
        /// Reads the calls of the conversation from the sources' call histories.
        std::function<LibraryReading::CallsRead(const std::vector<std::shared_ptr<OpenSource>>&,
                                                const Conversation&, std::optional<DateRange>)>
            readCalls{};
        /// Chooses and writes the exhibit of an export.
        PerformExport performExport = &PellitonLibrary::performExport;
        [[nodiscard]] static Services standard();
    };
    /// Called once an operation has ended; the error is absent on success.
    using Completion = std::function<void(std::exception_ptr)>;
    /// Called on the executor with a read's value or error.
    template <class T>
    using Delivery = std::function<void(Outcome<T>)>;

    [[nodiscard]] static std::shared_ptr<PellitonLibrary> create(LibraryLocations locations,
                                                                 MainExecutor& executor,
                                                                 platform::ThreadPool& pool,
                                                                 Services services = Services::standard());
    /// Closes every source still open, leases or not.
    ~PellitonLibrary();
    PellitonLibrary(const PellitonLibrary&) = delete;
    PellitonLibrary& operator=(const PellitonLibrary&) = delete;

    [[nodiscard]] const Published<std::vector<SourceEntry>>& sources() const { return m_sources; }
    [[nodiscard]] const Published<std::vector<LibraryConversation>>& conversations() const {
        return m_conversations;
    }
    [[nodiscard]] const Published<AccessStatus>& accessStatus() const { return m_accessStatus; }
    [[nodiscard]] const Published<bool>& isLoading() const { return m_isLoading; }
    [[nodiscard]] const Published<bool>& hasRefreshed() const { return m_hasRefreshed; }
    /// The application may clear or set it.
    [[nodiscard]] Published<std::optional<LibraryError>>& lastError() { return m_lastError; }
    [[nodiscard]] const LibraryLocations& locations() const { return m_locations; }

    /// Removes the working folders of earlier runs; the count removed.
    static int sweepStaleTemporaryFiles();

    /// Rediscovers the sources, retires stale ones, opens the readable unlocked ones, publishes the
    /// source list and reloads the conversations. Never fails.
    void refresh(std::function<void()> done = {});
    /// Opens a listed encrypted backup with its password. The password is held only in a secret
    /// buffer, wiped once the opener returns.
    void unlock(const std::string& sourceID, std::string_view password, Completion done);
    /// Rebuilds the conversation list from the open sources. Never fails.
    void reloadConversations(std::function<void()> done = {});
    /// Adds a backup folder (standardised, once) and starts a refresh.
    void addBackupFolder(const std::filesystem::path& folder, std::function<void()> done = {});
    /// Removes every backup folder with the same standardised path and starts a refresh.
    void removeBackupFolder(const std::filesystem::path& folder, std::function<void()> done = {});
    /// Closes every source and empties the lists; operations under way publish nothing after it.
    void close();
    /// Each source's warnings, as "title: warning".
    [[nodiscard]] std::vector<std::string> warnings() const { return warningLines(m_sources.get()); }
    [[nodiscard]] static std::vector<std::string> warningLines(const std::vector<SourceEntry>& entries);

    /// The merged messages of a conversation, within the range, from the member chats of the given
    /// sources (all when absent). A stop requested through `stop` ends it with `platform::Cancelled`.
    void messages(const std::string& conversationID, std::optional<DateRange> range,
                  std::optional<std::vector<std::string>> sourceIDs, std::stop_token stop,
                  Delivery<std::vector<Message>> done);
    /// The group events of a conversation, each once, by date.
    void events(const std::string& conversationID, std::optional<DateRange> range,
                std::optional<std::vector<std::string>> sourceIDs, std::stop_token stop,
                Delivery<std::vector<ConversationEvent>> done);
    /// The calls of a listed conversation from every open source's call history.
    void calls(const std::string& conversationID, std::optional<DateRange> range, std::stop_token stop,
               Delivery<std::vector<Call>> done);
    /// `materialize` on the pool; not stopped with its caller.
    void attachmentFile(const Attachment& attachment, Delivery<std::optional<FileURL>> done);
    /// The attachment's file ready to read: its own regular file, else the one its open source
    /// gives; none otherwise. Any thread.
    [[nodiscard]] std::optional<FileURL> materialize(const Attachment& attachment) const;
    /// Copies the attachment's file to `destination` through a sibling file renamed into place;
    /// false when there is no file to copy. Any thread.
    bool copyAttachment(const Attachment& attachment, const std::filesystem::path& destination) const;

    /// Re-checks the conversation's open member sources and reopens stale ones; a source that is
    /// not open is not opened. Ends with the first problem met, once every member is handled.
    void openSources(const std::string& conversationID,
                     const std::optional<std::vector<std::string>>& sourceIDs, Completion done);
    /// The member chats in the order of the published source list, each holding a lease in `leases`.
    [[nodiscard]] std::vector<MemberChat> leaseMemberChats(
        const std::string& conversationID, const std::optional<std::vector<std::string>>& sourceIDs,
        SourceLeases& leases) const;

    /// Opens one discovered source, with the backup's password when it has one; any thread.
    [[nodiscard]] static std::shared_ptr<OpenSource> openDiscovered(const Services& services,
                                                                    const DiscoveredSource& discovered,
                                                                    const std::filesystem::path& home,
                                                                    std::optional<std::string_view> password);
    /// The open sources in the order of the published source list, unlisted ones last.
    [[nodiscard]] std::vector<std::shared_ptr<OpenSource>> orderedOpenSources() const;

    /// The fraction of an export done and the text of its current step; called from any thread.
    using ExportProgress = BundleRequest::Progress;
    /// Decides what one exhibit holds (messages, redactions, calls, events) and has its bundle
    /// written. Runs on the export's own thread; throws `LibraryError` or `platform::Cancelled`.
    [[nodiscard]] static ExportSummary performExport(
        const ExportRequest& request, const Conversation& conversation, const MergedMessages& merged,
        const std::vector<Call>& calls, const std::vector<SourceInfo>& sourceInfos, Date exportDate,
        const ExportEnvironment& environment, const ExportProgress& progress);

    /// Exports a listed conversation into an exhibit bundle in the request's destination folder: reads
    /// its member chats (and the calls when asked) and has `performExport` write it. `progress` is
    /// first called with (0, "Reading messages") once the conversation is found. A stop requested
    /// through `stop` ends it with `platform::Cancelled`; else the summary or a `LibraryError`.
    void export_(ExportRequest request, ExportProgress progress, std::stop_token stop,
                 Delivery<ExportSummary> done);
    /// The fingerprints of the sources' files, each source once, repeats dropped. Throws the first
    /// failure as a `LibraryError`.
    [[nodiscard]] static std::vector<SourceFingerprint> exportFingerprints(
        const std::vector<std::shared_ptr<OpenSource>>& sources);

private:
    struct RefreshRun;
    struct ReopenRun;
    struct ExportRun;

    PellitonLibrary(LibraryLocations locations, MainExecutor& executor, platform::ThreadPool& pool,
                    Services services);

    /// Runs `work` on the pool and `then` with its outcome on the executor; the library stays
    /// alive until `then` has run.
    template <class T, class Work, class Then>
    void detached(Work work, Then then);

    /// Runs `work` on the pool with its own stop source, which a stop through `stop` reaches;
    /// `then` gets its outcome on the executor.
    template <class T, class Work, class Then>
    void runCancellable(std::stop_token stop, Work work, Then then);
    /// The body of both: runs `work` on the pool under `token` and posts its outcome to `then`,
    /// holding `keepAlive` until `then` has run.
    template <class T, class Work, class Then, class KeepAlive>
    void submitWork(Work work, Then then, KeepAlive keepAlive, std::stop_token token);
    /// Opens, leases and reads the member chats with `read`, returning the leases on every path.
    template <class T, class Read>
    void readMembers(const std::string& conversationID, std::optional<std::vector<std::string>> sourceIDs,
                     std::stop_token stop, Read read, Delivery<T> done);
    /// The source under the ID, leased for `use`, which runs without any lock held.
    template <class Use>
    auto borrowSource(const std::string& entryID, Use use) const
        -> std::optional<decltype(use(std::declval<OpenSource&>()))>;
    void reopenNext(std::shared_ptr<ReopenRun> run);
    /// The steps of `export_` after the member chats are leased, each continuing on the executor.
    void readForExport(std::shared_ptr<ExportRun> run);
    void readCallsForExport(std::shared_ptr<ExportRun> run);
    void writeExport(std::shared_ptr<ExportRun> run);
    /// Returns the member chats' leases and the load, then delivers the outcome.
    void finishExport(std::shared_ptr<ExportRun> run, Outcome<ExportSummary> outcome);
    /// Resolves the request, fingerprints the sources and hands everything to `performExport`; on
    /// the export's own thread.
    [[nodiscard]] ExportSummary exportTask(const ExportRun& run) const;
    /// `materialize`, finding the attachment's source among `leased` (an export's own) before the
    /// store: a refresh may retire a source from the store while an export still reads it.
    [[nodiscard]] std::optional<FileURL> materialize(
        const Attachment& attachment, const std::vector<std::shared_ptr<OpenSource>>& leased) const;
    void changeLoadCount(int change);
    void retireStaleSources(const std::map<std::string, const DiscoveredSource*>& found);
    void retire(const std::string& entryID);
    /// Retires the open sources the published discovery does not list.
    void retireUndiscovered();
    void openNext(std::shared_ptr<RefreshRun> run);
    /// Opens this computer's address books and call history when its messages cannot be read,
    /// then goes on with `openNext`.
    void openNamesAndCalls(std::shared_ptr<RefreshRun> run, const DiscoveredSource& discovered);
    void finishRefresh(std::shared_ptr<RefreshRun> run);
    /// Rebuilds the index; `done` learns whether this load published its lists.
    void loadConversations(std::vector<LibraryError> problems, std::function<void(bool)> done);
    /// Lists each indexed source whose chat list failed with its reason, as one that failed to
    /// open is listed, and clears the reason of one that reads again.
    void markUnreadSources(const std::vector<std::string>& indexed,
                           const std::map<std::string, LibraryError>& unread);
    /// Asked for a conversation the list does not hold: the error of the first listed source
    /// that could not be read, which may have held it, else `conversationNotFound`.
    [[nodiscard]] LibraryError conversationMissing() const;
    [[nodiscard]] bool isCurrent(std::uint64_t closeGeneration) const {
        return closeGeneration == m_closeGeneration;
    }

    Published<std::vector<SourceEntry>> m_sources{{}};
    Published<std::vector<LibraryConversation>> m_conversations{{}};
    Published<AccessStatus> m_accessStatus{AccessStatus::granted};
    Published<bool> m_isLoading{false};
    Published<bool> m_hasRefreshed{false};
    Published<std::optional<LibraryError>> m_lastError{std::nullopt};
    LibraryLocations m_locations;
    MainExecutor& m_executor;
    platform::ThreadPool& m_pool;
    Services m_services;
    std::shared_ptr<OpenSourceStore> m_store = std::make_shared<OpenSourceStore>();
    std::map<std::string, DiscoveredSource> m_discovered;
    std::map<std::string, std::vector<ConversationMember>> m_members;
    /// Why each listed source that could not be read could not be: its discovery's, its
    /// opening's or its chat list's error.
    std::map<std::string, LibraryError> m_sourceErrors;
    int m_loadCount = 0;
    // Numbers of the latest refresh and load started, and of the latest `close()`: an operation
    // overtaken by a later one, or started before a close, does not publish its lists.
    std::uint64_t m_refreshesStarted = 0;
    std::uint64_t m_loadsStarted = 0;
    std::uint64_t m_closeGeneration = 0;
    std::uint64_t m_lastPublishedRefresh = 0;
};
}  // namespace pelliton
